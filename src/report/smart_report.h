// Decoders of a disk's SMART data: each prints one log (0..5) or the
// attribute values (6) from the bytes the library returned. They read only
// the buffer they are given; bytes beyond `length` count as zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qz_vbdll.h"

// The log numbers a user types (0..5) and the attribute data (6).
enum SmartLog : int {
    kSmartLogDirectory = 0,
    kSmartLogSummaryErrors = 1,
    kSmartLogSelfTests = 2,
    kSmartLogComprehensiveErrors = 3,
    kSmartLogExtendedErrors = 4,
    kSmartLogExtendedSelfTests = 5,
    kSmartLogAttributes = 6,
};

// Library operation code that reads log `log` (0..6).
constexpr int smart_operation_code(int log) { return kDiskSmartFirstLog + log; }

// Prints log `log` (0..6) of `data`, or its not-present line. A log number
// outside 0..6 prints nothing.
void print_smart_log(int log, const uint8_t* data, size_t length);

// One attribute as the attribute data (log 6) gives it. A threshold of 0
// never trips; `crossed` when the value has fallen to its threshold.
struct SmartAttributeReading {
    uint8_t id;
    int value;
    int worst;
    uint32_t threshold;
    bool crossed;
    uint64_t raw;  // the six raw bytes, least significant first
};
constexpr int kSmartAttributeSlots = 30;

// Decodes the attribute data into `out` (room kSmartAttributeSlots), in
// the data's order, empty entries left out. Returns the count, or -1 when
// the device reports no attribute values.
int read_smart_attributes(const uint8_t* data, size_t length, SmartAttributeReading* out);

// The texts chosen by bits 7..4 of a self-test status or a device state.
const char* self_test_status_text(uint8_t status);
const char* device_state_text(uint8_t state);

// The display name of an attribute id (22 characters), or
// "Unknown Attribute" for an id outside the table.
const char* smart_attribute_name(uint8_t id);
