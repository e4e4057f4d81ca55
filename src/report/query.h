// The query operation of the manage command: the version report, then the
// controller, disk and array listings of what the request selects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/snapshot.h"

// What a query lists: controller positions, disk numbers and array numbers
// in the order given, and whether arrays are shown in detail.
struct QuerySelection {
    static constexpr int kMaxControllers = 8;
    static constexpr int kMaxDisks = 64;
    static constexpr int kMaxArrays = 256;
    int controller_count = 0;
    int controllers[kMaxControllers] = {};
    int disk_count = 0;
    int disks[kMaxDisks] = {};
    int array_count = 0;
    int arrays[kMaxArrays] = {};
    int verbose = 0;
};

// Lists what `selection` selects of `snapshot`. Returns 0 when it selects
// nothing or none of the listed controllers, disks and arrays exists, else 1.
// The host's system arrays are asked once per process, for all the groups
// that the run lists (a query changes nothing that could change them).
int query_command(const ConfigSnapshot* snapshot, const QuerySelection* selection);

// Each list returns how many of its listed items it found and printed.
int print_controller_list(const ConfigSnapshot* s, const QuerySelection* selection);
int print_disk_list(const ConfigSnapshot* s, const QuerySelection* selection);
int print_array_list(const ConfigSnapshot* s, const QuerySelection* selection);

// Room enough for every text the routines below write.
constexpr size_t kQueryTextRoom = 64;

// "%0.1fMB", "%0.1fGB" or "%0.1fTB" for a count of 512-byte sectors; a count
// with the top bit set, or 0, reads "0.0MB".
void format_sector_size(uint64_t sectors, char* text, size_t room);

// A task's percentage as "%0<width>.2f" writes it, or "%-<width>.2f" when
// `left`.
void format_task_percent(float value, int width, bool left, char* text, size_t room);

// "NC", "W ", "R " or "RW" from the disk's write and read cache bits.
const char* disk_cache_text(const DiskRecord* disk);

// The disk number ("%-2d") when it is nonzero and a disk record carries it,
// else "missing". Also the disk column of the member rows.
void spare_disk_text(const ConfigSnapshot* s, int disk_number, char* text, size_t room);

// The state ("%-8s") of the disk record with that number (0 allowed), else
// "missing".
void member_disk_state_text(const ConfigSnapshot* s, int disk_number, char* text, size_t room);

// The 1..10 level (10 highest) that a library task priority shows as.
int task_priority_level(int32_t task_priority);

// The table's Name column: the name centred in 32 columns, or 14 blanks and
// "..." when the array has no name.
void array_name_field(const char* display_name, char* text, size_t room);

// The table's 10-column OS name field: right-aligned; of a longer name only
// its last 10 characters, where the device number is.
void os_name_field(const char* os_name, char* text, size_t room);
