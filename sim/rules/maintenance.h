// Maintenance requests on the model: what the simulated controller does
// with the manage operations' calls beyond the plain state changes of
// operations.h. Each request either changes the model and queues its event
// into `events`, or is refused (result 0) and changes nothing. Arrays and
// disks are named by their device names; an array taken off-line is
// unknown to every request but the rescan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/model/model.h"

namespace qzsim {

using Events = std::vector<std::string>;

// Spares. A dedicated spare must have a free extent as large as the
// array's largest member.
int maintain_spare(SimModel* m, const std::string* array, const std::string& disk, bool add,
                   bool global, Events* events);
int maintain_remove_all_spares(SimModel* m, const std::string& array, Events* events);

// Array settings: cache, attribute words (hide, scan), display name.
int maintain_cache(SimModel* m, const std::string& array, uint32_t cache_mode, Events* events);
int maintain_attribute(SimModel* m, const std::string& array, uint32_t word, Events* events);
int maintain_name(SimModel* m, const std::string& array, const std::string& name,
                  Events* events);

// Checks start only on a NORMAL redundant array with one layout and no task.
int maintain_check(SimModel* m, const std::string& array, bool bitmap, bool stop, int64_t now,
                   Events* events);
int maintain_priority(SimModel* m, const std::string& array, int priority, Events* events);
// Pause, resume, remove. Removing a COPY task unlinks the pair: the COPY
// task goes from both arrays.
int maintain_task(SimModel* m, const std::string& array, uint32_t code, int64_t now,
                  Events* events);

// Forces an OFFLINE array back on-line: NORMAL, or DEGRADED while a
// member has failed.
int maintain_recover(SimModel* m, const std::string& array, Events* events);
// Takes the named arrays out of the configuration together; refused when
// any is unknown, locked or busy, or a member disk also serves an array
// that is not named.
int maintain_offline(SimModel* m, const std::vector<std::string>& arrays, Events* events);
// Brings every array taken off-line back into the configuration.
int maintain_rescan(SimModel* m, Events* events);

// One disk setting or blink phase of KX_ApiManagePhysicalDevice. Blink
// phases are recorded on the disk (blink_phase, blink_count) and queue no
// event.
int maintain_disk(SimModel* m, const std::string& disk, int op, Events* events);

// The statistics text of a model group that has no stats_text.
std::string statistics_text(const SimModel& m, int64_t now);

}  // namespace qzsim
