// The version report that opens every query: the tool's own version and
// the product versions of the two RAID drivers, the driver lines only once
// per program run.
#pragma once

#include <cstddef>

constexpr char kToolVersion[] = "KX-411-2008175.1";
// Room for a driver's product version text; a longer one is cut to fit.
constexpr size_t kProductVersionRoom = 256;

void print_version_report();

// Writes the product version of `file_name` in the system's drivers
// directory into `out` (room `room`), or "Unknown".
void driver_product_version(const char* file_name, char* out, size_t room);

// Clears the versions-shown flag, as at program start (for tests).
void reset_versions_shown();
