// Decimal digits of whole numbers, for the listings' numbers and sizes.
#pragma once

#include <cstdint>
#include <cstring>

// "00" to "99": two digits per division, which halves the divisions.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The digits of `value`, written backwards from `end` (up to 20 of them);
// returns where they start.
[[gnu::always_inline]] inline char* decimal_digits(uint64_t value, char* end) {
    while (value >= 100) {
        end -= 2;
        memcpy(end, kDigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (value >= 10) {
        end -= 2;
        memcpy(end, kDigitPairs + 2 * value, 2);
    } else {
        *--end = static_cast<char>('0' + value);
    }
    return end;
}
