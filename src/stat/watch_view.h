// What --watch and --wait look at: per selected array its level, state,
// members and task, taken from one reading of the state. Successive
// samples are compared to mark what changed and to judge a wait.
#pragma once

#include <string>
#include <vector>

#include "stat/stat_state.h"

struct WatchMember {
    int disk = 0;
    std::string state;     // the disk's state word; "missing" when absent
    bool missing = false;  // no disk answers for the member
    bool failed = false;   // the member or its disk failed
};

struct WatchArray {
    int group = 0;
    int number = 0;
    std::string level;  // "RAID5"
    std::string state;  // "NORMAL", "DEGRADED", ...
    std::vector<WatchMember> members;
    std::string task;  // "REBUILD"; empty when no task runs
    bool paused = false;
    double percent = 0;
};

struct WatchSample {
    bool read = false;  // every selected group was read
    std::string error;  // why not
    std::vector<WatchArray> arrays;
};

// Array numbers that --array selects; empty selects every array.
using ArraySelection = std::vector<int>;

WatchSample watch_sample(const StatState& state, const ArraySelection& arrays);

// The array with the same group and number in `sample`, or null.
const WatchArray* find_watch_array(const WatchSample& sample, const WatchArray& array);
// The member with the same disk in `array`, or null.
const WatchMember* find_watch_member(const WatchArray& array, int disk);

// True while the array runs a task that is not paused.
inline bool task_runs(const WatchArray& array) { return !array.task.empty() && !array.paused; }
