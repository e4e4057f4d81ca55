// The byte encoders of the exports: texts into the caller's buffers, little
// endian numbers into its records, hex data, wide texts both ways, the
// 80-character name slots, and the create request from the call's words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/rules/operations.h"

namespace qzsim {

// At most `room` bytes of `text` up to its NUL; empty for null.
std::string bounded_text(const char* text, size_t room);
// Copies `text` into a caller's buffer of `room` bytes, NUL-terminated and
// cut to fit. Returns false when there is no room at all.
bool copy_text(char* buffer, int64_t room, const std::string& text);
void put_u64_le(void* record, size_t offset, uint64_t value);
// Writes the hex text into `data` (at most `room` bytes).
void put_hex(void* data, int64_t room, const std::string& hex);
// The name in slot `index` of a table of 80-character slots.
std::string slot_name(const char* table, int index);
// UTF-8 to UTF-16LE into `buffer` (room `units` 16-bit units, the
// terminating zero included); invalid bytes become U+FFFD, and a text that
// doesn't fit is cut before a whole character.
void put_wide(void* buffer, int64_t units, const std::string& text);
// UTF-16LE to 8 bits, "?" for what ASCII lacks; `destination` may be the
// source buffer itself.
void narrow_copy(char* destination, const void* wide_source);
// The create preview's and the create's request from the call's words.
// False (the call is refused) for no disks, or for more names than the
// tool's tables hold: 256 disk slots, 4 spare slots.
bool read_create_request(int type_code, int disk_count, int spare_count, int set_count,
                         int disks_per_set, const char* disk_names, const char* spare_names,
                         int d_spare, CreateRequest* r);

}  // namespace qzsim
