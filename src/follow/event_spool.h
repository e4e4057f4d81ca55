// The events of one controller group that follow mode took off the
// controller and has not yet fully handled, in its spool (see
// platform/follow_spool.h). A controller hands an event over once: the
// spool is what gives it to the next follow mode when this one is killed.
//
//   E GROUP NUMBER PRIORITY A1 .. A8 TEXT   an event taken (the Nth since
//                                           the last clear; bytes below
//                                           32, 127 and "%" as %XX)
//   D N                                     the Nth event fully handled
//
// Without mail an event is done once printed, logged and handed to its
// program; with mail the spool is cleared once the poll's mail has gone.
#pragma once

#include <vector>

#include "follow/event_decoder.h"

struct FollowSpool;

struct GroupSpool {
    FollowSpool* file;  // none in tests that fake the host
    int taken;          // E records since the last clear
};

// Records an event as taken; returns its number for spool_done.
int spool_taken(GroupSpool* spool, const Event& event, int group_id);
void spool_done(GroupSpool* spool, int taken_number);
void spool_clear(GroupSpool* spool);

// The events the spool holds taken and not done, in order, with the
// group each was taken from.
struct SpooledEvent {
    Event event;
    int group_id;
};
std::vector<SpooledEvent> spool_pending(GroupSpool* spool);

// The landing place for the library's next message: the spool's own, or a
// buffer of this process when there is no spool.
char* spool_landing(GroupSpool* spool);
