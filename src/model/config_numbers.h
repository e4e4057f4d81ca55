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
// there. Inline: the parser reads most values with them.
namespace config_numbers_detail {

// Each character's value as a hex digit, or -1.
struct HexDigits {
    signed char value[256] = {};
    constexpr HexDigits() {
        for (int c = 0; c < 256; ++c) value[c] = -1;
        for (int c = '0'; c <= '9'; ++c) value[c] = static_cast<signed char>(c - '0');
        for (int c = 'a'; c <= 'f'; ++c) value[c] = static_cast<signed char>(c - 'a' + 10);
        for (int c = 'A'; c <= 'F'; ++c) value[c] = static_cast<signed char>(c - 'A' + 10);
    }
};
inline constexpr HexDigits kHexDigits;

}  // namespace config_numbers_detail

inline size_t read_plain_decimal(const char* text, const char* end, int32_t* value) {
    int32_t n = 0;
    size_t count = 0;
    if (end - text > 9) {
        // Room for 9 digits: no check against the end, no loop counter.
#pragma GCC unroll 9
        for (; count < 9; ++count) {
            if (text[count] < '0' || text[count] > '9') break;
            n = n * 10 + (text[count] - '0');
        }
    } else {
        for (; text + count < end && text[count] >= '0' && text[count] <= '9'; ++count)
            n = n * 10 + (text[count] - '0');
    }
    *value = n;
    return count;
}

// The hex digits behind a "0x" that the caller has already found at
// `text`; the same count as read_plain_hex.
inline size_t read_hex_after_prefix(const char* text, const char* end, uint64_t* value) {
    const char* const digits = text + 2;
    uint64_t n = 0;
    size_t count = 0;
    if (end - digits > 16) {
        // Room for 16 digits: the loop needs no check against the end, and
        // unrolled, no counter of its own.
#pragma GCC unroll 16
        for (; count < 16; ++count) {
            const int digit = config_numbers_detail::kHexDigits.value[static_cast<unsigned char>(digits[count])];
            if (digit < 0) break;
            n = n << 4 | static_cast<uint64_t>(digit);
        }
    } else {
        for (int digit; digits + count < end &&
                        (digit = config_numbers_detail::kHexDigits.value[static_cast<unsigned char>(digits[count])]) >= 0;
             ++count)
            n = n << 4 | static_cast<uint64_t>(digit);
    }
    *value = n;
    return count == 0 ? 0 : count + 2;
}

inline size_t read_plain_hex(const char* text, const char* end, uint64_t* value) {
    if (end - text < 3 || text[0] != '0' || text[1] != 'x') return 0;
    return read_hex_after_prefix(text, end, value);
}
