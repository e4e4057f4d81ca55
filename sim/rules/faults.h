// Faults injected into the simulated controller from outside (the qzsim
// command): a disk that fails, is pulled out or put back, a disk that
// reports SMART errors, and the clock moving on. Each changes the model as
// a real controller's state would change and queues the events such a
// controller raises.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/model/model.h"

namespace qzsim {

using Events = std::vector<std::string>;

// The disk fails: its state becomes FAILED, its members fail, and every
// array it belongs to turns DEGRADED (a redundant array that can still
// serve its data) or OFFLINE. Returns "" or why nothing was done.
std::string fail_disk(SimModel* model, int disk, Events* events);

// The disk is pulled out: its members fail as above and the disk leaves
// the model; its record moves to the group's "pulled_disks" so that
// insert_disk can bring it back. `group` is the group object the model
// was loaded from; the model is saved into it.
std::string pull_disk(SimModel* model, Json* group, int disk, Events* events);

// A pulled disk is put back (as a plain disk; the arrays it left stay as
// they are until a rebuild). Saves the model into `group`.
std::string insert_disk(SimModel* model, Json* group, int disk, Events* events);

// The disk reports SMART errors: its "smart_error" flag is set.
std::string smart_error(SimModel* model, int disk, Events* events);

// What a level survives: true when the layout can still serve its data
// with the members marked failed.
bool layout_survives(const SimLayout& layout);

}  // namespace qzsim
