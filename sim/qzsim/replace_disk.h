// qzsim's replace-disk: the failed disk is taken out and a new, blank disk
// of the same size is put into its slot, under the same number; the arrays
// that lost a member on it take the new disk as a spare and rebuild onto
// it, as a controller does with a disk put in for a failed one.
#pragma once

#include <cstdint>
#include <string>

#include "sim/rules/faults.h"

namespace qzsim {

// Returns "" or why nothing was done (no such disk, the disk has not
// failed).
std::string replace_disk(SimModel* model, int disk, int64_t now, Events* events);

}  // namespace qzsim
