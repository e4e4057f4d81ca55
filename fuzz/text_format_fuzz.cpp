// Builds printf formats from the input, each with arguments of the types
// its conversions take, and checks the text kit against the C library's
// snprintf: qz_snprintf writes the same bytes, length and cut at every
// room; qz_printf writes the same line, except that every control
// character its conversions wrote (and any of the format's own between
// them) shows as "?", while the format's text before its first conversion
// and after its last stands as written. A format has two conversions: a
// plain int one, then one of any kind, among random literal runs.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/console.h"
#include "text/text_format.h"

namespace {

// A cursor over the input bytes. Once the bytes run out, byte() yields 0, so a format is still
// built in full from a short input. number() joins two bytes into 16 bits read as signed, giving
// -32768..32767. wide() takes eight bytes, first byte highest: 01 followed by seven zeros gives
// 0x0100000000000000.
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

// Adds a literal run; `written` gets what printf writes for it.
void add_literal(Input* in, std::string* format, std::string* written) {
    // Adds 0 to 5 bytes. A NUL is skipped because it would end the C format early. A '%' goes into
    // the format twice but into `written` once, which is what printf prints for "%%".
    const int n = in->byte() % 6;
    for (int i = 0; i < n; ++i) {
        const char c = static_cast<char>(in->byte());
        if (c == '\0') continue;
        *format += c;
        *written += c;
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

// The format's own runs before its first conversion and after its last.
std::string g_head;
// Globals so that compare_line can reach them without extra arguments; each input clears them
// first.
std::string g_tail;

// The cast keeps bytes of 0x80 and above from counting as control characters when char is signed.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// The line as qz_printf prints it, against the C library's `theirs`.
template <typename... Args>
void compare_line(const std::string& format, const std::string& theirs, Args... args) {
    // Captures what qz_printf_dynamic prints by pointing qz_out at a memory stream, then restoring
    // it before fclose so no later print goes to the closed stream.
    char* printed = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&printed, &size);
    if (out == nullptr) return;
    FILE* const saved = qz_out;
    qz_out = out;
    const int n = qz_printf_dynamic(format.c_str(), args...);
    qz_out = saved;
    fclose(out);
    const std::string ours(printed, size);
    free(printed);
    // Both lines are the same length, so `ours.size() - g_tail.size()` cannot wrap: `theirs` holds
    // the head and tail runs in full.
    if (n != static_cast<int>(theirs.size()) || ours.size() != theirs.size()) __builtin_trap();
    if (ours.compare(0, g_head.size(), g_head) != 0) __builtin_trap();
    if (ours.compare(ours.size() - g_tail.size(), g_tail.size(), g_tail) != 0) __builtin_trap();
    // Only bytes between the head and tail runs may differ, and only where the C library wrote a
    // control character.
    for (size_t i = g_head.size(); i < ours.size() - g_tail.size(); ++i) {
        const char expected = is_control(theirs[i]) ? '?' : theirs[i];
        if (ours[i] != expected) __builtin_trap();
    }
}

template <typename... Args>
void compare(const std::string& format, Args... args) {
    char ours[600];
    char theirs[600];
    // Room 0 must write nothing at all. Room 3 cuts the text to two characters plus a NUL. Because
    // every byte starts as '#', the bytes past the written part must also match.
    const size_t rooms[] = {0, 3, sizeof ours};
    for (size_t room : rooms) {
        memset(ours, '#', sizeof ours);
        memset(theirs, '#', sizeof theirs);
        const int n = qz_snprintf(ours, room, format.c_str(), args...);
        const int m = snprintf(theirs, room, format.c_str(), args...);
        if (n != m || memcmp(ours, theirs, sizeof ours) != 0) __builtin_trap();
    }
    // A negative length is an encoding failure. Above 100000, the line is too large to compare, so
    // it is skipped.
    const int m = snprintf(nullptr, 0, format.c_str(), args...);
    if (m < 0 || m > 100000) return;
    std::string whole(static_cast<size_t>(m) + 1, '\0');
    snprintf(whole.data(), whole.size(), format.c_str(), args...);
    whole.pop_back();
    compare_line(format, whole, args...);
}

// The second conversion's star arguments, then its value.
template <typename T>
void compare_with(const std::string& format, int first, int stars, int width, int precision, T value) {
    // The arguments follow the order of the format: the width star (stars bit 1) comes before the
    // precision star (bit 2), and both come before the value.
    switch (stars) {
        case 0: compare(format, first, value); break;
        case 1: compare(format, first, width, value); break;
        case 2: compare(format, first, precision, value); break;
        default: compare(format, first, width, precision, value); break;
    }
}

// Passes the value as the type its length modifier reads, keeping its low bits. "hh" and "h" fall
// through to int, as variadic arguments are promoted to int anyway.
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
    g_head.clear();
    g_tail.clear();
    std::string between;
    add_literal(&in, &format, &g_head);
    format += '%';
    add_flags_and_width(&in, &format);
    // The first conversion never has a precision or a star, and its argument is always a plain
    // int.
    format += "diuxXc"[in.byte() % 6];
    const int first = static_cast<int>(in.wide());
    add_literal(&in, &format, &between);

    format += '%';
    add_flags_and_width(&in, &format);
    const int stars = in.byte() % 4;
    if (stars & 1) {
        format += '*';
    }
    // Kinds 0 and 3 add no precision; kind 2 adds a bare "." (precision zero).
    const uint8_t precision_kind = in.byte() % 4;
    if (stars & 2) format += ".*";
    else if (precision_kind == 1) format += "." + std::to_string(in.byte() % 20);
    else if (precision_kind == 2) format += ".";
    // Both are always read, so the bytes that follow stay at the same places whatever `stars`
    // holds.
    const int width = in.number();
    const int precision = in.number();
    static const char* const kLengths[] = {"", "hh", "h", "l", "ll", "j", "z", "t"};
    const std::string length = kLengths[in.byte() % 8];
    const char conversion = "diuxXoscefgp"[in.byte() % 12];
    const bool text_like = conversion == 's' || conversion == 'c' || conversion == 'p' ||
                           conversion == 'e' || conversion == 'f' || conversion == 'g';
    // Only integer conversions get a length modifier, 'o' among them. The others take their value
    // without one.
    if (!text_like) format += length;
    format += conversion;
    const uint64_t value = in.wide();
    add_literal(&in, &format, &g_tail);

    if (conversion == 's') {
        std::string text(reinterpret_cast<const char*>(in.data), in.size);
        const char* s = value % 16 == 0 ? nullptr : text.c_str();
        compare_with(format, first, stars, width, precision, s);
    } else if (conversion == 'c') {
        compare_with(format, first, stars, width, precision, static_cast<int>(value));
    } else if (conversion == 'p') {
        compare_with(format, first, stars, width, precision, reinterpret_cast<void*>(value));
    } else if (conversion == 'e' || conversion == 'f' || conversion == 'g') {
        // The bits are copied rather than converted, so NaNs, infinities and subnormals all reach
        // the comparison.
        double d;
        memcpy(&d, &value, sizeof d);
        compare_with(format, first, stars, width, precision, d);
    } else {
        compare_integer(format, first, stars, width, precision, length, conversion == 'd' || conversion == 'i',
                        value);
    }
    return 0;
}
