// The decision of --wait after each sample: wait on, or end with one of
// its exit codes.
//
//   3  the controllers could not be read (or a selected array is unknown
//      at the start)
//   2  a selected array turned DEGRADED, FAILED or OFFLINE since the last
//      sample, or went away; or no task runs any more and a selected array
//      is not NORMAL
//   1  a task still runs when the time-out has expired
//   0  no task runs on the selected arrays and all of them are NORMAL
//
// A paused task does not run: it would never end by itself.
#pragma once

#include "stat/watch_view.h"

enum WaitExit { kWaitDone = 0, kWaitTimedOut = 1, kWaitDegraded = 2, kWaitUnreadable = 3 };
constexpr int kWaitGoesOn = -1;

// `previous` is null for the first sample. Returns an exit code, or
// kWaitGoesOn.
int judge_wait(const WatchSample* previous, const WatchSample& current, bool timed_out);

// The first number of `selection` that no array of `sample` has, for the
// first sample's check; 0 when every one is there.
int first_unknown_array(const WatchSample& sample, const ArraySelection& selection);
