// The system event log record of an event, as the RAID driver's
// configuration device takes it (44 bytes, little-endian):
//
//   0  4  message code: severity (top two bits) | 0x01E00000 | number & 0xFFFF
//   4  4  the message code again
//   8  2  argument count, 8
//  10  2  reserved
//  12 32  the eight arguments, 4 bytes each
//
// The severity comes from the priority byte of the number's entry in the
// library's message table: 1 or 2 give 1, 3 gives 2, 4 or 5 give 3.
#pragma once

#include <cstddef>
#include <cstdint>

#include "follow/event_decoder.h"
#include "qz_vbdll.h"

constexpr size_t kEventLogRecordSize = 44;

// The message code of `event_number` by `table` (125 entries). Returns 1,
// or 0 after printing why it can't be built.
int event_log_message_code(uint32_t event_number, const KxMessageEntry* table, uint32_t* code);

// Fills the record for `code` and the arguments.
void fill_event_log_record(uint32_t code, const uint32_t (&arguments)[kEventArguments],
                           uint8_t (&record)[kEventLogRecordSize]);

// Builds the record from the bound library's table and hands it to the
// host's event log device. Returns 1, or 0 after printing why.
int write_event_log_record(uint32_t event_number, const uint32_t (&arguments)[kEventArguments]);
