// Follow mode's state: the settings fixed at start, and what the poll loop
// carries from one poll to the next. One instance for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "follow/event_spool.h"
#include "model/group_context.h"

constexpr int kFollowTextRoom = 256;
constexpr int kMailBodyRoom = 32768;
constexpr int kDefaultDelaySeconds = 10;

struct FollowState {
    char mail_address[kFollowTextRoom];
    char from_user[kFollowTextRoom];
    char mail_server[kFollowTextRoom];
    char program[kFollowTextRoom];
    char subject[kFollowTextRoom];
    int delay;
    int test_mail;
    int mail_on;
    int console;
    uint32_t sequence[kMaxGroups];
    GroupSpool spools[kMaxGroups];  // by selection, as `sequence`
    char mail_body[kMailBodyRoom];
    size_t body_length;
};

// Empties every text and puts the defaults back (delay 10, console on).
void reset_follow_state(FollowState* state);

// The one instance follow mode uses.
extern FollowState g_follow;
