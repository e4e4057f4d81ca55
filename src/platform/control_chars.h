// Finding the first control character of a field, as a listing must
// before it shows a text that came from a controller.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A control character: a byte below 0x20 (the NUL among them) or 0x7f.
inline bool is_control_char(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

// How many characters of `text` (a field of `size`) come before its first
// control character, counting no further than `most` (at most `size`).
// Sixteen characters are tested at a time while the field has them, which
// is the whole of most fields' texts; nothing past the field is read.
inline size_t plain_prefix(const char* text, size_t size, size_t most) {
    size_t at = 0;
#if defined(__SSE2__)
    const __m128i below_blank = _mm_set1_epi8(0x1f);
    const __m128i del = _mm_set1_epi8(0x7f);
    for (; at < most && at + 16 <= size; at += 16) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(chars, below_blank), chars);
        const unsigned controls =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(chars, del))));
        if (controls != 0) {
            const size_t end = at + static_cast<size_t>(__builtin_ctz(controls));
            return end < most ? end : most;
        }
    }
    if (at >= most) return most;
#endif
    while (at < most && !is_control_char(text[at])) ++at;
    return at;
}
