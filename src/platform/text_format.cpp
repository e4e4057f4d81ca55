#include "platform/text_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Widths and precisions above this are left to the C library.
constexpr int kMaxWidth = 4096;

// The small steps of every conversion are inlined into the loop that
// calls them: a call costs as much as the step.
#define QZ_INLINE [[gnu::always_inline]] inline

// Copies n characters. The fields and runs of a listing are short: up to 16
// go as two moves of a fixed size that may overlap in the middle, which
// costs less than a loop or memcpy's set-up, and writes nothing outside
// the n characters.
QZ_INLINE void copy_short(char* to, const char* from, size_t n) {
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

// The text being written into a bounded scratch; a text that does not fit
// is handed to the C library whole.
struct Output {
    char* pos;
    char* end;

    QZ_INLINE bool put(const char* s, size_t n) {
        if (n > static_cast<size_t>(end - pos)) return false;
        copy_short(pos, s, n);
        pos += n;
        return true;
    }
    // Padding goes in blocks of 16 copies of the character.
    QZ_INLINE bool fill(char c, int n) {
        if (n <= 0) return true;
        if (n > end - pos) return false;
        char block[16];
        memset(block, c, sizeof block);
        size_t left = static_cast<size_t>(n);
        for (; left > sizeof block; left -= sizeof block, pos += sizeof block)
            memcpy(pos, block, sizeof block);
        copy_short(pos, block, left);
        pos += left;
        return true;
    }
    // Copies `s` up to its NUL; the number of characters copied, or -1 when
    // they don't fit.
    long put_text(const char* s) {
        const size_t n = strlen(s);
        return put(s, n) ? static_cast<long>(n) : -1;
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

// The flags; false on one that this formatter leaves to the C library.
bool read_flags(const char** f, Spec* spec) {
    for (;; ++*f) {
        if (**f == '-') {
            spec->left = true;
        } else if (**f == '0') {
            spec->zero = true;
        } else {
            return **f != '+' && **f != ' ' && **f != '#' && **f != '\'';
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
    spec->width = width;
    return width <= kMaxWidth;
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
    switch (**f) {
        case 'h':
            if ((*f)[1] == 'h') {
                spec->length = Length::kChar;
                ++*f;
            } else {
                spec->length = Length::kShort;
            }
            break;
        case 'l':
            if ((*f)[1] == 'l') {
                spec->length = Length::kLongLong;
                ++*f;
            } else {
                spec->length = Length::kLong;
            }
            break;
        case 'j': spec->length = Length::kMax; break;
        case 'z': spec->length = Length::kSize; break;
        case 't': spec->length = Length::kPtrdiff; break;
        default: return;
    }
    ++*f;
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
bool put_padded(Output* out, const Spec& spec, char sign, const char* body, size_t n) {
    const int used = static_cast<int>(n) + (sign != '\0' ? 1 : 0);
    const int fill = spec.width - used;
    if (spec.left)
        return (sign == '\0' || out->put(&sign, 1)) && out->put(body, n) && out->fill(' ', fill);
    if (spec.zero)
        return (sign == '\0' || out->put(&sign, 1)) && out->fill('0', fill) && out->put(body, n);
    return out->fill(' ', fill) && (sign == '\0' || out->put(&sign, 1)) && out->put(body, n);
}

// The digits of `value` in `base`, written backwards from `end`.
template <unsigned base>
QZ_INLINE char* digits_of(uint64_t value, char* end, const char* digits) {
    do {
        *--end = digits[value % base];
        value /= base;
    } while (value != 0);
    return end;
}

// The text of an integer conversion, its sign included, written backwards
// into `text` (24 bytes): its length, and its start in *body.
QZ_INLINE size_t integer_text(Length length, char conversion, va_list* args, char* text, const char** body) {
    char* const end = text + 24;
    char* start;
    if (conversion == 'd' || conversion == 'i') {
        const int64_t value = signed_argument(length, args);
        start = digits_of<10>(value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value),
                              end, "0123456789");
        if (value < 0) *--start = '-';
    } else {
        const uint64_t value = unsigned_argument(length, args);
        if (conversion == 'u')
            start = digits_of<10>(value, end, "0123456789");
        else if (conversion == 'x')
            start = digits_of<16>(value, end, "0123456789abcdef");
        else
            start = digits_of<16>(value, end, "0123456789ABCDEF");
    }
    *body = start;
    return static_cast<size_t>(end - start);
}

// With the sign apart, as a '0' flag puts the zeros between the two.
bool put_integer(Output* out, const Spec& spec, char conversion, va_list* args) {
    char text[24];
    const char* body;
    size_t n = integer_text(spec.length, conversion, args, text, &body);
    char sign = '\0';
    if (*body == '-') {
        sign = '-';
        ++body;
        --n;
    }
    return put_padded(out, spec, sign, body, n);
}

// The length of `s`, reading no further than `limit` characters (when
// not negative).
size_t bounded_length(const char* s, int limit) {
    if (limit < 0) return strlen(s);
    const size_t most = static_cast<size_t>(limit);
    size_t n = 0;
    while (n < most && s[n] != '\0') ++n;
    return n;
}

// Formats the conversion after a '%'; false when it is one that the C
// library must do, or the text does not fit.
bool put_conversion(Output* out, const char** f, va_list* args) {
    if (**f == '%') {
        ++*f;
        return out->put("%", 1);
    }
    Spec spec;
    if (!read_flags(f, &spec) || !read_width(f, &spec, args) || !read_precision(f, &spec, args))
        return false;
    read_length(f, &spec);
    const char conversion = **f;
    ++*f;
    switch (conversion) {
        case 'd': case 'i': case 'u': case 'x': case 'X':
            return spec.precision < 0 && put_integer(out, spec, conversion, args);
        case 'c': {
            if (spec.zero || spec.length != Length::kNone) return false;
            const char c = static_cast<char>(va_arg(*args, int));
            return put_padded(out, spec, '\0', &c, 1);
        }
        case 's': {
            if (spec.zero || spec.length != Length::kNone) return false;
            const char* s = va_arg(*args, const char*);
            if (s == nullptr) return false;
            if (spec.precision < 0 && (spec.left || spec.width == 0)) {
                const long n = out->put_text(s);
                return n >= 0 && out->fill(' ', spec.width - static_cast<int>(n));
            }
            return put_padded(out, spec, '\0', s, bounded_length(s, spec.precision));
        }
        default:
            return false;
    }
}

// The common conversion specifications, read and written in one step: an
// optional '-', a width of one or two digits, 'l', 'll' or 'z', and s, d,
// i, u, x or X. Anything else is left to put_conversion, and then nothing
// has been read.
enum class Common { kDone, kNotCommon, kFailed };

Common put_common(Output* out, const char** format, va_list* args) {
    const char* f = *format;
    Spec spec;
    spec.left = *f == '-';
    if (spec.left) ++f;
    if (*f >= '1' && *f <= '9') {  // a '0' here would be a flag
        spec.width = *f++ - '0';
        if (*f >= '0' && *f <= '9') spec.width = spec.width * 10 + (*f++ - '0');
        if (*f >= '0' && *f <= '9') return Common::kNotCommon;
    }
    if (*f == 'l' || *f == 'z') read_length(&f, &spec);
    const char conversion = *f;
    const char* body;
    size_t n;
    char text[24];
    switch (conversion) {
        case 's':
            if (spec.length != Length::kNone) return Common::kNotCommon;
            body = va_arg(*args, const char*);
            if (body == nullptr) return Common::kFailed;
            n = strlen(body);
            break;
        case 'd': case 'i': case 'u': case 'x': case 'X':
            n = integer_text(spec.length, conversion, args, text, &body);
            break;
        default:
            return Common::kNotCommon;
    }
    *format = f + 1;
    const int fill = spec.width - static_cast<int>(n);
    const bool done = spec.left ? out->put(body, n) && out->fill(' ', fill)
                                : out->fill(' ', fill) && out->put(body, n);
    return done ? Common::kDone : Common::kFailed;
}

// The whole text into [text, text + room); its length, or -1 when the C
// library must format it.
int format_bounded(char* text, size_t room, const char* format, va_list* args) {
    Output out{text, text + room};
    const char* f = format;
    for (;;) {
        // The literal run up to the next conversion goes in one copy; a
        // single character, the blank between two fields, on its own.
        const char* const run = f;
        while (*f != '%' && *f != '\0') ++f;
        if (f - run == 1 && out.pos != out.end)
            *out.pos++ = *run;
        else if (!out.put(run, static_cast<size_t>(f - run)))
            return -1;
        if (*f == '\0') return static_cast<int>(out.pos - text);
        ++f;
        const Common common = put_common(&out, &f, args);
        if (common == Common::kFailed) return -1;
        if (common == Common::kNotCommon && !put_conversion(&out, &f, args)) return -1;
    }
}

}  // namespace

int qz_format_line(char* text, size_t room, const char* format, va_list args) {
    va_list mine;
    va_copy(mine, args);
    const int n = format_bounded(text, room, format, &mine);
    va_end(mine);
    return n;
}

int qz_vsnprintf(char* text, size_t room, const char* format, va_list args) {
    // Straight into the caller's room, less one for the NUL: a text that
    // doesn't fit is the C library's to cut.
    const int n = room == 0 ? -1 : qz_format_line(text, room - 1, format, args);
    if (n < 0) return vsnprintf(text, room, format, args);
    text[n] = '\0';
    return n;
}

int qz_snprintf(char* text, size_t room, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = qz_vsnprintf(text, room, format, args);
    va_end(args);
    return n;
}
