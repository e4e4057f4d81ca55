// Copies of the few characters a field or a value has.
#pragma once

#include <cstddef>
#include <cstring>

// Copies n characters as memcpy does. Most are short: up to 16 go as two
// moves of a fixed size that may overlap in the middle, which costs less
// than a loop or the library's set-up, and touch only the n characters.
[[gnu::always_inline]] inline void copy_short(char* to, const char* from, size_t n) {
    if (n >= 8) {
        if (n > 16) {
            memcpy(to, from, n);
            return;
        }
        memcpy(to, from, 8);
        memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        memcpy(to, from, 4);
        memcpy(to + n - 4, from + n - 4, 4);
    } else if (n != 0) {
        // 1 to 3: the first, the middle and the last (some twice).
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

// Sixteen blanks, copied whole under a field's text for its padding.
inline constexpr char kSixteenBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                            ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
