// The number readers of the configuration text. Each reads a token (not
// NUL-terminated, at most kMaxTokenLength characters) as sscanf's "%d",
// "0x%x" and "%f" read it: through strtol, strtoull and strtof, with their
// leading blanks, signs, clamping and the narrowing of the result. The
// plain forms that controllers write (digits; "0x" and up to 16 hex
// digits; digits with a decimal point, 7 digits in all) are read without
// the C library; every other token goes to it.
#pragma once

#include <cstddef>
#include <cstdint>

// False when no digit converts (the target is then left alone).
bool read_config_decimal(const char* text, size_t length, int32_t* value);
bool read_config_hex(const char* text, size_t length, uint64_t* value);
bool read_config_float(const char* text, size_t length, float* value);

// The plain forms at the start of [text, end): up to 9 digits, or "0x" and
// 1 to 16 hex digits. Returns how many characters were read (0 when the
// text starts with neither); the caller decides whether the token ends
// there.
size_t read_plain_decimal(const char* text, const char* end, int32_t* value);
size_t read_plain_hex(const char* text, const char* end, uint64_t* value);
