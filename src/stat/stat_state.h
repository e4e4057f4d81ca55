// What qzstat reads: every selected controller group's snapshot with the
// facts the listings add to it (OS names, the system array, each disk's
// SMART summary and, when asked, its attributes), for the outputs that
// show them the counts of the group's statistics text, and the host's
// facts. read_stat_state reads it all afresh at every call, so a program
// that watches calls it again and again.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "model/snapshot.h"
#include "platform/system_array.h"
#include "report/smart_report.h"
#include "stat/controller_stats.h"
#include "stat/stat_options.h"

enum class SmartSummary { kOk, kThresholdExceeded, kNotAvailable };

struct DiskSmart {
    SmartSummary summary = SmartSummary::kNotAvailable;
    std::vector<SmartAttributeReading> attributes;
};

// A snapshot on the heap, all zeros as the parser expects (it leaves the
// fields a text does not name as they were). calloc hands out fresh zero
// pages for a block this size, so the unused rooms of the tables (most of
// the 2 MB) are never touched.
struct SnapshotFree {
    void operator()(ConfigSnapshot* snapshot) const { free(snapshot); }
};
using SnapshotPointer = std::unique_ptr<ConfigSnapshot, SnapshotFree>;
inline SnapshotPointer new_snapshot() {
    return SnapshotPointer(static_cast<ConfigSnapshot*>(calloc(1, sizeof(ConfigSnapshot))));
}

struct GroupState {
    int group_id = 0;
    bool read = false;  // the configuration was read and parsed
    SnapshotPointer snapshot;
    std::vector<std::string> os_names;  // per array slot; "" when it has none
    SystemArrays system_arrays{};       // the arrays that hold the running system
    std::vector<DiskSmart> smart;       // per disk slot
    // The counts of the group's statistics text; stats_read is false when
    // they were not asked for or the library's call failed.
    bool stats_read = false;
    std::vector<ControllerCount> stats;
};

struct DriverVersion {
    const char* file;
    std::string version;  // "" when not installed
};

struct StatState {
    bool library_read = false;  // the groups were read; false: nothing else was
    bool all_read = false;      // and every selected group's configuration too
    std::string error;          // why not, for standard error
    std::string computer_name;
    std::vector<DriverVersion> drivers;
    std::vector<GroupState> groups;  // the selected groups, in the order asked
    double duration_seconds = 0;     // how long the reading took
};

// Reads the state of the groups `request` selects (all when it names none).
// Returns state->all_read.
bool read_stat_state(const StatRequest& request, StatState* state);
