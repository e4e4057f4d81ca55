// Builds printf formats from the input, each with arguments of the types
// its conversions take, and checks that the listings' formatter writes
// what the C library's vsnprintf writes: the same length, the same bytes,
// the same cut at a small room, and the same line in a room to spare. A
// format has two conversions: a plain int one, then one of any kind (the
// kinds the formatter leaves to the C library included), so a fall-back
// after a conversion is covered too.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text_format.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    int number() { return static_cast<int16_t>(byte() | byte() << 8); }
    uint64_t wide() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = v << 8 | byte();
        return v;
    }
};

void add_literal(Input* in, std::string* format) {
    const int n = in->byte() % 6;
    for (int i = 0; i < n; ++i) {
        const char c = static_cast<char>(in->byte());
        if (c == '\0') continue;
        *format += c;
        if (c == '%') *format += '%';
    }
}

void add_flags_and_width(Input* in, std::string* format) {
    const uint8_t flags = in->byte();
    for (int i = 0; i < 5; ++i)
        if (flags & (1 << i)) *format += "-0+ #"[i];
    const uint8_t width = in->byte();
    if (width < 128) *format += std::to_string(width % 40);
    else if (width == 255) *format += "5000";
}

int format_line(char* text, size_t room, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = qz_format_line(text, room, format, args);
    va_end(args);
    return n;
}

// A line into a room with space to spare past it: when the formatter
// writes it, it is the C library's text, and nothing past the room is
// written.
template <typename... Args>
void compare_line(const std::string& format, const char* theirs, int m, Args... args) {
    char ours[600];
    const size_t rooms[] = {static_cast<size_t>(m), static_cast<size_t>(m) + 9, static_cast<size_t>(m) + 31,
                            static_cast<size_t>(m) + 64, 500};
    for (size_t room : rooms) {
        if (m < 0 || room > 500) continue;
        memset(ours, '#', sizeof ours);
        const int n = format_line(ours, room, format.c_str(), args...);
        if (n >= 0 && (n != m || memcmp(ours, theirs, static_cast<size_t>(n)) != 0)) __builtin_trap();
        for (size_t i = room; i < sizeof ours; ++i)
            if (ours[i] != '#') __builtin_trap();
    }
}

template <typename... Args>
void compare(const std::string& format, Args... args) {
    char ours[600];
    char theirs[600];
    const size_t rooms[] = {0, 3, sizeof ours};
    for (size_t room : rooms) {
        memset(ours, '#', sizeof ours);
        memset(theirs, '#', sizeof theirs);
        const int n = qz_snprintf(ours, room, format.c_str(), args...);
        const int m = snprintf(theirs, room, format.c_str(), args...);
        if (n != m || memcmp(ours, theirs, sizeof ours) != 0) __builtin_trap();
    }
    compare_line(format, theirs, snprintf(theirs, sizeof theirs, format.c_str(), args...), args...);
}

// The second conversion's star arguments, then its value.
template <typename T>
void compare_with(const std::string& format, int first, int stars, int width, int precision, T value) {
    switch (stars) {
        case 0: compare(format, first, value); break;
        case 1: compare(format, first, width, value); break;
        case 2: compare(format, first, precision, value); break;
        default: compare(format, first, width, precision, value); break;
    }
}

void compare_integer(const std::string& format, int first, int stars, int width, int precision,
                     const std::string& length, bool is_signed, uint64_t v) {
    if (length == "l") {
        if (is_signed) compare_with(format, first, stars, width, precision, static_cast<long>(v));
        else compare_with(format, first, stars, width, precision, static_cast<unsigned long>(v));
    } else if (length == "ll") {
        if (is_signed) compare_with(format, first, stars, width, precision, static_cast<long long>(v));
        else compare_with(format, first, stars, width, precision, static_cast<unsigned long long>(v));
    } else if (length == "j") {
        if (is_signed) compare_with(format, first, stars, width, precision, static_cast<intmax_t>(v));
        else compare_with(format, first, stars, width, precision, static_cast<uintmax_t>(v));
    } else if (length == "z" || length == "t") {
        if (is_signed) compare_with(format, first, stars, width, precision, static_cast<ptrdiff_t>(v));
        else compare_with(format, first, stars, width, precision, static_cast<size_t>(v));
    } else {
        if (is_signed) compare_with(format, first, stars, width, precision, static_cast<int>(v));
        else compare_with(format, first, stars, width, precision, static_cast<unsigned>(v));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    std::string format;
    add_literal(&in, &format);
    format += '%';
    add_flags_and_width(&in, &format);
    format += "diuxXc"[in.byte() % 6];
    const int first = static_cast<int>(in.wide());
    add_literal(&in, &format);

    format += '%';
    add_flags_and_width(&in, &format);
    const int stars = in.byte() % 4;
    if (stars & 1) {
        format += '*';
    }
    const uint8_t precision_kind = in.byte() % 4;
    if (stars & 2) format += ".*";
    else if (precision_kind == 1) format += "." + std::to_string(in.byte() % 20);
    else if (precision_kind == 2) format += ".";
    const int width = in.number();
    const int precision = in.number();
    static const char* const kLengths[] = {"", "hh", "h", "l", "ll", "j", "z", "t"};
    const std::string length = kLengths[in.byte() % 8];
    const char conversion = "diuxXoscefgp"[in.byte() % 12];
    const bool text_like = conversion == 's' || conversion == 'c' || conversion == 'p' ||
                           conversion == 'e' || conversion == 'f' || conversion == 'g';
    if (!text_like) format += length;
    format += conversion;
    const uint64_t value = in.wide();
    add_literal(&in, &format);

    if (conversion == 's') {
        std::string text(reinterpret_cast<const char*>(in.data), in.size);
        const char* s = value % 16 == 0 ? nullptr : text.c_str();
        compare_with(format, first, stars, width, precision, s);
    } else if (conversion == 'c') {
        compare_with(format, first, stars, width, precision, static_cast<int>(value));
    } else if (conversion == 'p') {
        compare_with(format, first, stars, width, precision, reinterpret_cast<void*>(value));
    } else if (conversion == 'e' || conversion == 'f' || conversion == 'g') {
        double d;
        memcpy(&d, &value, sizeof d);
        compare_with(format, first, stars, width, precision, d);
    } else {
        compare_integer(format, first, stars, width, precision, length, conversion == 'd' || conversion == 'i',
                        value);
    }
    return 0;
}
