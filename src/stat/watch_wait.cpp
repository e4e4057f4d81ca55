/*
 * Turns each --wait sample into a decision, waiting on or ending with an exit code, by comparing
 * it with the sample before; it also finds the first selected array a sample lacks.
 */
#include "stat/watch_wait.h"

#include <algorithm>

namespace {

// How bad a state is; states that are neither good nor bad count as 0.
int badness(const std::string& state) {
    if (state == "DEGRADED") return 1;
    if (state == "FAILED" || state == "OFFLINE") return 2;
    return 0;
}

bool worsened(const WatchSample& previous, const WatchSample& current) {
    for (const WatchArray& before : previous.arrays) {
        const WatchArray* now = find_watch_array(current, before);
        // A previous array absent now, or whose state ranks worse (NORMAL 0, DEGRADED 1, FAILED or
        // OFFLINE 2), counts as worsened.
        if (now == nullptr || badness(now->state) > badness(before.state)) return true;
    }
    return false;
}

}  // namespace

int judge_wait(const WatchSample* previous, const WatchSample& current, bool timed_out) {
    if (!current.read) return kWaitUnreadable;
    // This runs before the task check, so an array turning DEGRADED mid-check ends with 2 rather
    // than waiting on.
    if (previous != nullptr && worsened(*previous, current)) return kWaitDegraded;
    const auto& arrays = current.arrays;
    if (std::any_of(arrays.begin(), arrays.end(), task_runs))
        return timed_out ? kWaitTimedOut : kWaitGoesOn;
    const bool normal = std::all_of(arrays.begin(), arrays.end(),
                                    [](const WatchArray& a) { return a.state == "NORMAL"; });
    return normal ? kWaitDone : kWaitDegraded;
}

int first_unknown_array(const WatchSample& sample, const ArraySelection& selection) {
    for (int number : selection) {
        const bool known = std::any_of(sample.arrays.begin(), sample.arrays.end(),
                                       [number](const WatchArray& a) { return a.number == number; });
        if (!known) return number;
    }
    return 0;
}
