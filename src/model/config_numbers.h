// The number readers of the configuration text. Each reads a token (not
// NUL-terminated, at most kMaxTokenLength characters) as sscanf's "%d",
// "0x%x" and "%f" read it: through strtol, strtoull and sscanf, with their
// leading blanks, signs, clamping and the narrowing of the result.
#pragma once

#include <cstddef>
#include <cstdint>

// False when no digit converts (the target is then left alone).
bool read_config_decimal(const char* text, size_t length, int32_t* value);
bool read_config_hex(const char* text, size_t length, uint64_t* value);
bool read_config_float(const char* text, size_t length, float* value);
