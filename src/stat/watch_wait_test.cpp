/*
 * Checks judge_wait against a table of named situations, each with or without a previous sample,
 * and first_unknown_array against selections given in and out of order.
 */
#include "stat/watch_wait.h"

#include <gtest/gtest.h>

namespace {

// Every array is group 1 and RAID5; only number, state, task and the paused flag vary between
// cases.
WatchArray array(int number, const char* state, const char* task = "", bool paused = false) {
    WatchArray a;
    a.group = 1;
    a.number = number;
    a.level = "RAID5";
    a.state = state;
    a.task = task;
    a.paused = paused;
    return a;
}

WatchSample sample(std::vector<WatchArray> arrays, bool read = true) {
    WatchSample s;
    s.read = read;
    s.arrays = std::move(arrays);
    return s;
}

struct Case {
    const char* name;
    // When true, previous is ignored and judge_wait gets null, as for the first sample.
    bool first;  // no previous sample
    WatchSample previous, current;
    bool timed_out;
    int expected;
};

TEST(JudgeWait, ExitCodes) {
    const WatchArray rebuilding = array(1, "DEGRADED", "REBUILD");
    const WatchArray checking = array(2, "NORMAL", "CHECK");
    // The same DEGRADED rebuild gives kWaitGoesOn when seen twice, but kWaitDegraded once it turns
    // OFFLINE or vanishes, since only a rise in rank or a missing array counts as worse.
    const Case cases[] = {
        {"unreadable", true, {}, sample({}, false), false, kWaitUnreadable},
        {"a task runs", true, {}, sample({rebuilding, checking}), false, kWaitGoesOn},
        {"a task runs at the time-out", true, {}, sample({rebuilding}), true, kWaitTimedOut},
        {"the rebuild ended", false, sample({rebuilding}), sample({array(1, "NORMAL")}), false,
         kWaitDone},
        {"ended just at the time-out", false, sample({rebuilding}), sample({array(1, "NORMAL")}),
         true, kWaitDone},
        {"nothing runs, one array stays degraded", true, {},
         sample({array(1, "DEGRADED"), array(2, "NORMAL")}), false, kWaitDegraded},
        {"a paused task does not run", true, {}, sample({array(2, "NORMAL", "CHECK", true)}), false,
         kWaitDone},
        {"degraded while a check runs", false, sample({checking}),
         sample({array(2, "DEGRADED", "CHECK")}), false, kWaitDegraded},
        {"still degraded while it rebuilds", false, sample({rebuilding}), sample({rebuilding}), false,
         kWaitGoesOn},
        {"off-line while it rebuilds", false, sample({rebuilding}),
         sample({array(1, "OFFLINE", "REBUILD")}), false, kWaitDegraded},
        {"the array went away", false, sample({rebuilding, checking}), sample({checking}), false,
         kWaitDegraded},
    };
    for (const Case& c : cases) {
        // All cases share one EXPECT line, so the trace tags any failure with the case's name.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(judge_wait(c.first ? nullptr : &c.previous, c.current, c.timed_out), c.expected);
    }
}

TEST(JudgeWait, FirstUnknownArray) {
    const WatchSample s = sample({array(1, "NORMAL"), array(3, "NORMAL")});
    EXPECT_EQ(first_unknown_array(s, {}), 0);
    EXPECT_EQ(first_unknown_array(s, {3, 1}), 0);
    // Selection order is kept: 2 is reported before 4, though both are missing.
    EXPECT_EQ(first_unknown_array(s, {1, 2, 4}), 2);
}

}  // namespace
