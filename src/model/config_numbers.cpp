/*
 * Reads numeric config tokens given as a pointer and length, not null-terminated, by copying each
 * into a bounded buffer for the C library readers. Each reader returns false when no digits were
 * read and then leaves *value unchanged.
 */
#include "model/config_numbers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/config_tokens.h"

namespace {

// The token as a C string, for the C library's readers.
struct TokenCopy {
    char text[kMaxTokenLength + 1];
    TokenCopy(const char* token, size_t length) {
        // A token longer than kMaxTokenLength is cut to that length, so its tail is never read.
        const size_t n = length < kMaxTokenLength ? length : kMaxTokenLength;
        memcpy(text, token, n);
        text[n] = '\0';
    }
};

}  // namespace

bool read_config_decimal(const char* text, size_t length, int32_t* value) {
    const TokenCopy copy(text, length);
    char* end = nullptr;
    const long v = strtol(copy.text, &end, 10);
    // Only an empty parse is refused: trailing text is accepted, so "12ab" yields 12.
    if (end == copy.text) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

bool read_config_hex(const char* text, size_t length, uint64_t* value) {
    // Only a lowercase "0x" prefix is taken, so "0X1f" is refused.
    if (length < 2 || text[0] != '0' || text[1] != 'x') return false;
    const TokenCopy copy(text, length);
    char* end = nullptr;
    const unsigned long long v = strtoull(copy.text + 2, &end, 16);
    if (end == copy.text + 2) return false;
    *value = static_cast<uint64_t>(v);
    return true;
}

bool read_config_float(const char* text, size_t length, float* value) {
    // strtof alone reads more than "%f" takes ("0x", "INFINIT").
    const TokenCopy copy(text, length);
    float v;
    if (sscanf(copy.text, "%f", &v) != 1) return false;
    *value = v;
    return true;
}
