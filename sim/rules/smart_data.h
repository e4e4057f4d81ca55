// The SMART data of a simulated ATA disk, in the ATA log layouts: the log
// directory, the summary, comprehensive and extended comprehensive error
// logs, the self-test and extended self-test logs, and the attribute
// values with their thresholds (docs/simulator.md describes the model).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/model/model.h"

namespace qzsim {

// The library's operation codes of the SMART data: the first log's code +
// log (0..5), and the attributes' code last.
constexpr int kSmartFirstCode = kDiskSmartFirstLog;
constexpr int kSmartLastCode = kDiskSmartAttributes;

// Fills `data` (room `size`, cleared first) with what `code` reads from
// `disk`. Returns false for a code outside the SMART data.
bool fill_smart_data(const SimDisk& disk, int code, uint8_t* data, size_t size);

}  // namespace qzsim
