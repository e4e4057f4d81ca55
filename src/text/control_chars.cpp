#include "text/control_chars.h"

#include <cstring>

namespace {

// Where the conversion that starts at `percent` ends: past its flags,
// width, precision, length and conversion character.
const char* conversion_end(const char* percent) {
    const char* p = percent + 1;
    p += strspn(p, "-+ #0'");
    p += strspn(p, "0123456789*");
    if (*p == '.') {
        ++p;
        p += strspn(p, "0123456789*");
    }
    p += strspn(p, "hlLqjzt");
    return *p != '\0' ? p + 1 : p;
}

// The format's first conversion, or null when it has none; `pairs` counts
// the "%%" before it, each of which writes one '%'.
const char* first_conversion(const char* format, size_t* pairs) {
    const char* p = strchr(format, '%');
    for (; p != nullptr && p[1] == '%'; p = strchr(p + 2, '%')) ++*pairs;
    return p;
}

// Where the last conversion (at or after `first`) ends; `pairs` counts
// the "%%" after it. A run of '%' pairs from its start, so the last '%' of
// a run of odd length starts a conversion and a run of even length writes
// '%'s alone.
const char* after_last_conversion(const char* first, size_t* pairs) {
    for (const char* p = first + strlen(first); p > first;) {
        if (*--p != '%') continue;
        const char* run = p;
        while (run > first && run[-1] == '%') --run;
        const size_t length = static_cast<size_t>(p - run) + 1;
        if (length % 2 == 1) return conversion_end(p);
        *pairs += length / 2;
        p = run;
    }
    return conversion_end(first);
}

}  // namespace

void show_printable(char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (is_control_char(text[i])) text[i] = '?';
}

void show_conversions_printable(const char* format, char* text, size_t length) {
    size_t head_pairs = 0;
    const char* const first = first_conversion(format, &head_pairs);
    if (first == nullptr) return;  // the format's own text alone
    size_t tail_pairs = 0;
    const char* const after_last = after_last_conversion(first, &tail_pairs);
    // The text starts with what the run before the first conversion
    // writes and ends with what the run after the last writes.
    const size_t head = static_cast<size_t>(first - format) - head_pairs;
    const size_t tail = strlen(after_last) - tail_pairs;
    if (head + tail > length) {  // not what a valid format writes: nothing is kept
        show_printable(text, length);
        return;
    }
    show_printable(text + head, length - head - tail);
}
