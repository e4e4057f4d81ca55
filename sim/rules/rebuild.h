// Rebuilds: the simulated controller looks after its redundant arrays the
// way a controller does after a member fails. Whenever it finds a
// redundant array with a failed member (failed in the scenario, by fault
// injection or otherwise) that still holds its data, and a usable spare,
// it puts the spare in the failed member's place and starts a REBUILD
// task; the task's end (model.h, advance_tasks) clears the member errors
// and sets the array NORMAL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/model/model.h"

namespace qzsim {

// Starts every rebuild that can start at `now`: a dedicated spare of the
// array first, else a global spare; the spare must be an initialised,
// NORMAL disk with a free extent as large as the failed member. A running
// CHECK or CHECK_BITMAP gives way to the rebuild; any other task makes
// the rebuild wait. Queues the events; returns true when anything changed.
bool start_rebuilds(SimModel* model, int64_t now, std::vector<std::string>* events);

// Whether start_rebuilds would start any rebuild now (a rebuild's start
// depends on the model alone, not on the time).
bool rebuild_due(const SimModel& model);

// Seconds a rebuild of a member of `member_sectors` takes: 100 MB/s, and
// never less than a minute.
double rebuild_duration(uint64_t member_sectors);

}  // namespace qzsim
