#include "model/config_numbers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/config_parser.h"

namespace {

// The token as a C string, for the C library's readers.
struct TokenCopy {
    char text[kMaxTokenLength + 1];
    TokenCopy(const char* token, size_t length) {
        const size_t n = length < kMaxTokenLength ? length : kMaxTokenLength;
        memcpy(text, token, n);
        text[n] = '\0';
    }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal point positions that a float's fast path divides by.
constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
constexpr int kMaxFloatDigits = 7;  // below 2^24: exact in a float

}  // namespace

bool read_config_decimal(const char* text, size_t length, int32_t* value) {
    // Up to 9 digits fit an int32_t as they are.
    int32_t n;
    if (length >= 1 && read_plain_decimal(text, text + length, &n) == length) {
        *value = n;
        return true;
    }
    const TokenCopy copy(text, length);
    char* end = nullptr;
    const long v = strtol(copy.text, &end, 10);
    if (end == copy.text) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

bool read_config_hex(const char* text, size_t length, uint64_t* value) {
    if (length < 2 || text[0] != '0' || text[1] != 'x') return false;
    // "0x" and up to 16 hex digits can't overflow.
    uint64_t n;
    if (read_plain_hex(text, text + length, &n) == length) {
        *value = n;
        return true;
    }
    const TokenCopy copy(text, length);
    char* end = nullptr;
    const unsigned long long v = strtoull(copy.text + 2, &end, 16);
    if (end == copy.text + 2) return false;
    *value = static_cast<uint64_t>(v);
    return true;
}

bool read_config_float(const char* text, size_t length, float* value) {
    // Digits, then an optional point and digits: the whole number below
    // 2^24 and the power of ten are exact floats, so one division rounds
    // as strtof does.
    uint32_t whole = 0;
    int digits = 0;
    int decimals = -1;  // no point yet
    size_t i = 0;
    for (; i < length && digits <= kMaxFloatDigits; ++i) {
        if (is_digit(text[i])) {
            whole = whole * 10 + static_cast<uint32_t>(text[i] - '0');
            ++digits;
            if (decimals >= 0) ++decimals;
        } else if (text[i] == '.' && decimals < 0 && digits > 0) {
            decimals = 0;
        } else {
            break;
        }
    }
    if (i == length && digits > 0 && digits <= kMaxFloatDigits) {
        *value = static_cast<float>(whole) / kPowersOfTen[decimals < 0 ? 0 : decimals];
        return true;
    }
    const TokenCopy copy(text, length);
    float v;
    if (sscanf(copy.text, "%f", &v) != 1) return false;
    *value = v;
    return true;
}
