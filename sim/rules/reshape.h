// The model's reshaping operations: transform (preview and start), copy,
// split and rescan, and the copy task's end. Each returns the library's
// result: 1 on success, 0 for a request a real controller refuses, with
// the model left as it was. Names are the device names the tool passes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/model/model.h"
#include "sim/rules/operations.h"

namespace qzsim {

// The largest destination in MB that the request's disks allow for the
// array `source`: the create preview's arithmetic, with the space the
// source itself holds counted as free (a transform rewrites it in place).
int op_transform_info(const SimModel& m, const std::string& source, const CreateRequest& r,
                      uint64_t* max_mb);

// Starts the transformation of `source` into the request's level, disks and
// size (r.size_mb, r.priority): the destination becomes the array's second
// layout and a TRANSFORM task runs; when it ends the destination is the
// array's only layout.
int op_transform(SimModel* m, const std::string& source, const CreateRequest& r, int64_t now,
                 std::vector<std::string>* events);

// Starts copying `source` onto `destination` (at least as large): both
// arrays get a COPY task with the copy ids. At its end the pair stays
// linked (the tasks stay, complete) unless `unlink` asked otherwise.
int op_copy(SimModel* m, const std::string& source, const std::string& destination, bool unlink,
            int priority, int64_t now, std::vector<std::string>* events);

// Splits the mirror `array`. `disks` empty: one member of every mirror is
// split off (the last one); else the named members, `per_mirror` from each
// of the `mirrors` mirrors. The new array is hidden when `hide` is set and
// shows up in the configuration only after the next rescan.
int op_split(SimModel* m, const std::string& array, int type_code, int mirrors, int per_mirror,
             const std::vector<std::string>& disks, bool hide, std::vector<std::string>* events);

// Shows the split-off halves that were waiting for a rescan.
void reveal_split_arrays(SimModel* m);

// Whether an array is left out of the configuration until the next rescan.
bool awaiting_rescan(const SimArray& a);

// The end of a COPY task of `a` (called when it is complete): unlinks the
// pair or keeps it linked. Queues the completion event once per pair.
void finish_copy(SimModel* m, SimArray* a, std::vector<std::string>* events);

// Removing a copy task from one array of a pair (an unlink) removes it from
// the other one too.
void unlink_copy_partner(SimModel* m, const SimArray& a);

}  // namespace qzsim
