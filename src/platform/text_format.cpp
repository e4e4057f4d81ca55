#include "platform/text_format.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Widths above this are left to the C library.
constexpr int kMaxWidth = 4096;

// The text being written: characters past the room are counted, not kept.
struct Output {
    char* text;
    size_t room;
    size_t length = 0;

    void put(char c) {
        if (length + 1 < room) text[length] = c;
        ++length;
    }
    void put(const char* s, size_t n) {
        if (length + 1 < room) {
            const size_t kept = room - 1 - length < n ? room - 1 - length : n;
            memcpy(text + length, s, kept);
        }
        length += n;
    }
    void pad(char c, int n) {
        for (int i = 0; i < n; ++i) put(c);
    }
    void finish() {
        if (room != 0) text[length < room ? length : room - 1] = '\0';
    }
};

enum class Length { kNone, kChar, kShort, kLong, kLongLong, kMax, kSize, kPtrdiff };

// One conversion specification as read from the format.
struct Spec {
    bool left = false;
    bool zero = false;
    int width = 0;
    int precision = -1;  // none
    Length length = Length::kNone;
    char conversion = '\0';
};

// Reads a run of digits; false when it is too large to be a width here.
bool read_number(const char** f, int* value) {
    int n = 0;
    while (**f >= '0' && **f <= '9') {
        n = n * 10 + (**f - '0');
        if (n > kMaxWidth) return false;
        ++*f;
    }
    *value = n;
    return true;
}

bool read_flags(const char** f, Spec* spec) {
    for (;; ++*f) {
        switch (**f) {
            case '-': spec->left = true; break;
            case '0': spec->zero = true; break;
            case '+': case ' ': case '#': case '\'': return false;
            default: return true;
        }
    }
}

bool read_width(const char** f, Spec* spec, va_list* args) {
    if (**f != '*') return read_number(f, &spec->width);
    ++*f;
    int width = va_arg(*args, int);
    if (width < 0) {
        if (width < -kMaxWidth) return false;
        spec->left = true;
        width = -width;
    }
    if (width > kMaxWidth) return false;
    spec->width = width;
    return true;
}

bool read_precision(const char** f, Spec* spec, va_list* args) {
    if (**f != '.') return true;
    ++*f;
    if (**f != '*') return read_number(f, &spec->precision);
    ++*f;
    const int precision = va_arg(*args, int);
    spec->precision = precision < 0 ? -1 : precision;
    return true;
}

void read_length(const char** f, Spec* spec) {
    const char c = **f;
    const char next = (*f)[1];
    if (c == 'h') {
        spec->length = next == 'h' ? Length::kChar : Length::kShort;
    } else if (c == 'l') {
        spec->length = next == 'l' ? Length::kLongLong : Length::kLong;
    } else if (c == 'j') {
        spec->length = Length::kMax;
    } else if (c == 'z') {
        spec->length = Length::kSize;
    } else if (c == 't') {
        spec->length = Length::kPtrdiff;
    } else {
        return;
    }
    *f += (spec->length == Length::kChar || spec->length == Length::kLongLong) ? 2 : 1;
}

// Reads the specification after a '%'; false when it is one that this
// formatter leaves to the C library.
bool read_spec(const char** f, Spec* spec, va_list* args) {
    if (!read_flags(f, spec) || !read_width(f, spec, args) || !read_precision(f, spec, args))
        return false;
    read_length(f, spec);
    spec->conversion = **f;
    ++*f;
    switch (spec->conversion) {
        case 'd': case 'i': case 'u': case 'x': case 'X':
            return spec->precision < 0;
        case 'c':
        case 's':
            return !spec->zero && (spec->length == Length::kNone);
        default:
            return false;
    }
}

int64_t signed_argument(Length length, va_list* args) {
    switch (length) {
        case Length::kChar: return static_cast<signed char>(va_arg(*args, int));
        case Length::kShort: return static_cast<short>(va_arg(*args, int));
        case Length::kLong: return va_arg(*args, long);
        case Length::kLongLong: return va_arg(*args, long long);
        case Length::kMax: return va_arg(*args, intmax_t);
        case Length::kSize: return va_arg(*args, ptrdiff_t);  // the signed size_t
        case Length::kPtrdiff: return va_arg(*args, ptrdiff_t);
        case Length::kNone: break;
    }
    return va_arg(*args, int);
}

uint64_t unsigned_argument(Length length, va_list* args) {
    switch (length) {
        case Length::kChar: return static_cast<unsigned char>(va_arg(*args, unsigned));
        case Length::kShort: return static_cast<unsigned short>(va_arg(*args, unsigned));
        case Length::kLong: return va_arg(*args, unsigned long);
        case Length::kLongLong: return va_arg(*args, unsigned long long);
        case Length::kMax: return va_arg(*args, uintmax_t);
        case Length::kSize: return va_arg(*args, size_t);
        case Length::kPtrdiff: return static_cast<uint64_t>(va_arg(*args, ptrdiff_t));
        case Length::kNone: break;
    }
    return va_arg(*args, unsigned);
}

// Writes `body` (`n` characters, after an optional sign) within the width.
void put_padded(Output* out, const Spec& spec, char sign, const char* body, size_t n) {
    const int used = static_cast<int>(n) + (sign != '\0' ? 1 : 0);
    const int fill = spec.width > used ? spec.width - used : 0;
    if (spec.left) {
        if (sign != '\0') out->put(sign);
        out->put(body, n);
        out->pad(' ', fill);
    } else if (spec.zero) {
        if (sign != '\0') out->put(sign);
        out->pad('0', fill);
        out->put(body, n);
    } else {
        out->pad(' ', fill);
        if (sign != '\0') out->put(sign);
        out->put(body, n);
    }
}

void put_integer(Output* out, const Spec& spec, va_list* args) {
    uint64_t magnitude;
    char sign = '\0';
    const char c = spec.conversion;
    if (c == 'd' || c == 'i') {
        const int64_t value = signed_argument(spec.length, args);
        magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        if (value < 0) sign = '-';
    } else {
        magnitude = unsigned_argument(spec.length, args);
    }
    const char* digits = c == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    const unsigned base = (c == 'x' || c == 'X') ? 16 : 10;
    char text[24];
    char* start = text + sizeof text;
    do {
        *--start = digits[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    put_padded(out, spec, sign, start, static_cast<size_t>(text + sizeof text - start));
}

// The length of `s`, reading no further than `limit` characters.
size_t bounded_length(const char* s, int limit) {
    if (limit < 0) return strlen(s);
    size_t n = 0;
    while (n < static_cast<size_t>(limit) && s[n] != '\0') ++n;
    return n;
}

// Formats one conversion; false when vsnprintf must do the whole format.
bool put_conversion(Output* out, const char** f, va_list* args) {
    if (**f == '%') {
        ++*f;
        out->put('%');
        return true;
    }
    Spec spec;
    if (!read_spec(f, &spec, args)) return false;
    if (spec.conversion == 'c') {
        const char c = static_cast<char>(va_arg(*args, int));
        put_padded(out, spec, '\0', &c, 1);
    } else if (spec.conversion == 's') {
        const char* s = va_arg(*args, const char*);
        if (s == nullptr) return false;
        put_padded(out, spec, '\0', s, bounded_length(s, spec.precision));
    } else {
        put_integer(out, spec, args);
    }
    return true;
}

bool format_into(Output* out, const char* format, va_list* args) {
    const char* f = format;
    for (;;) {
        const char* plain = f;
        while (*f != '\0' && *f != '%') ++f;
        out->put(plain, static_cast<size_t>(f - plain));
        if (*f == '\0') return true;
        ++f;
        if (!put_conversion(out, &f, args)) return false;
    }
}

}  // namespace

int qz_vsnprintf(char* text, size_t room, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    Output out{text, room};
    va_list mine;
    va_copy(mine, args);
    const bool done = format_into(&out, format, &mine);
    va_end(mine);
    int n;
    if (!done) {
        n = vsnprintf(text, room, format, again);
    } else {
        out.finish();
        n = out.length > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(out.length);
    }
    va_end(again);
    return n;
}

int qz_snprintf(char* text, size_t room, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = qz_vsnprintf(text, room, format, args);
    va_end(args);
    return n;
}
