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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Eight or sixteen hex digits at `digits` as one value, read at once.
// False (nothing read) where any of them is not a hex digit; the caller
// then reads them one at a time.
#if defined(__SSE2__)
// The digit values of the lanes of `chars`, and a mask of the lanes that
// hold a hex digit.
inline unsigned hex_nibbles(__m128i chars, __m128i* nibbles) {
    // Each range test moves its low end to -128 and compares signed.
    const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(chars, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
                                         _mm_set1_epi8(-128 + 10));
    const __m128i folded = _mm_or_si128(chars, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_cmplt_epi8(_mm_add_epi8(folded, _mm_set1_epi8(static_cast<char>(0x80 - 'a'))),
                                          _mm_set1_epi8(-128 + 6));
    // 'a' and 'A' keep 1 in their low bits: 9 more makes 10.
    *nibbles = _mm_add_epi8(_mm_and_si128(chars, _mm_set1_epi8(0x0f)), _mm_and_si128(letter, _mm_set1_epi8(9)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(digit, letter)));
}

// The digit values' pairs as bytes, the first digit of a pair in the high
// half: the value's bytes, its most significant first.
inline uint64_t hex_pairs(__m128i nibbles) {
    const __m128i pairs = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(nibbles, 4), _mm_srli_epi16(nibbles, 8)),
                                        _mm_set1_epi16(0x00ff));
    uint64_t bytes;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&bytes), _mm_packus_epi16(pairs, pairs));
    return __builtin_bswap64(bytes);
}

inline bool read_sixteen_hex(const char* digits, uint64_t* value) {
    __m128i nibbles;
    if (hex_nibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)), &nibbles) != 0xffff) return false;
    *value = hex_pairs(nibbles);
    return true;
}

inline bool read_eight_hex(const char* digits, uint64_t* value) {
    __m128i nibbles;
    if ((hex_nibbles(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(digits)), &nibbles) & 0xff) != 0xff)
        return false;
    *value = hex_pairs(nibbles) >> 32;
    return true;
}
#else
inline bool read_sixteen_hex(const char*, uint64_t*) { return false; }
inline bool read_eight_hex(const char*, uint64_t*) { return false; }
#endif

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

// read_hex_after_prefix, for a field whose values mostly have exactly
// `Width` digits (8 for sizes, 16 for identifiers): such a value, told by
// the blank right behind it, is read in one step.
template <size_t Width>
inline size_t read_hex_of_width(const char* text, const char* end, uint64_t* value) {
    static_assert(Width == 8 || Width == 16);
    const char* const digits = text + 2;
    if (end - digits > static_cast<ptrdiff_t>(Width) && digits[Width] == ' ') {
        const bool read = Width == 8 ? config_numbers_detail::read_eight_hex(digits, value)
                                     : config_numbers_detail::read_sixteen_hex(digits, value);
        if (read) return Width + 2;
    }
    return read_hex_after_prefix(text, end, value);
}

inline size_t read_plain_hex(const char* text, const char* end, uint64_t* value) {
    if (end - text < 3 || text[0] != '0' || text[1] != 'x') return 0;
    return read_hex_after_prefix(text, end, value);
}
