// The words and numbers of the state as the listings show them, shared by
// every qzstat output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "model/snapshot.h"
#include "stat/stat_state.h"

// A fixed-width text field as a string, never reading past the field.
template <size_t N>
std::string field_text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Bytes of a count of 512-byte sectors. A count with the top bit set is
// what the listings show as 0.0MB, and counts as 0; a count too large for
// bytes saturates.
uint64_t sector_bytes(uint64_t sectors);

// The listing's words for a disk: its state ("SmartErr" for SMART_Error),
// its type ("New" for Unknown), port type and speed ("" when unknown).
std::string disk_state_word(const DiskRecord& disk);
std::string disk_type_word(const DiskRecord& disk);
const char* disk_port_type(const DiskRecord& disk);
const char* disk_port_speed(const DiskRecord& disk);
// The cache word without padding: "NC", "W", "R" or "RW".
const char* disk_cache_word(const DiskRecord& disk);

// Whether the array's layout 0 runs a task ("NOT_ACTIVE" is none).
bool task_running(const ArrayLayout& layout);

const char* smart_summary_word(SmartSummary summary);

// A task's percentage as the listing rounds it, to two decimals (not the
// float's binary tail); 0 for a value that is no number.
double task_percent_rounded(float percent);

// An array id as the listing and the JSON write it: 0x and 16 digits.
std::string hex_id_text(uint64_t id);

// Whether a dedicated spare, or any working global spare of the group,
// could take a failed member of the array.
bool array_has_spare(const ConfigSnapshot& s, const ArrayLayout& layout);

// A SMART attribute's name without the listing's padding.
std::string smart_attribute_word(uint8_t id);
constexpr uint8_t kSmartTemperatureId = 194;

// The number of the array with this id, or null-like 0 when none has it.
int linked_array_number(const ConfigSnapshot& s, uint64_t id);
