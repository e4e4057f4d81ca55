// Follow mode's poll loop: drain every selected group's events, act on
// them, mail what was collected, sleep, again.
#pragma once

#include "follow/event_decoder.h"
#include "follow/follow_state.h"

// Polls until a stop signal (SIGTERM, SIGINT) comes (or, in tests, after
// the polls that QZADM_TEST_POLL_COUNT allows). On a stop the event in hand
// is finished, the mail collected so far is sent and the loop returns.
void run_poll_loop(FollowState* state);

// Handles first what an earlier follow mode left in the spools: the events
// it took and did not finish, and a message the library had handed over
// before it was ended. Then clears them.
void handle_spooled_events(FollowState* state);

// Prints, starts the program for, logs and collects for mail one event of
// group `group_id`.
void handle_event(FollowState* state, const Event& event, int group_id);

// Adds the mail line of an event, sending the body first when the line
// would not fit.
void add_mail_line(FollowState* state, const char* text, int group_id);

// Sends the collected body, when there is one, and empties it.
void send_collected_mail(FollowState* state);
