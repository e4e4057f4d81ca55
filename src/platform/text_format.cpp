#include "platform/text_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/decimal_digits.h"
#include "platform/read_only_text.h"
#include "platform/short_copy.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Widths and precisions above this are left to the C library.
constexpr int kMaxWidth = 4096;

// The small steps of every conversion are inlined into the loop that
// calls them: a call costs as much as the step.
#define QZ_INLINE [[gnu::always_inline]] inline

// The text being written into a bounded room; a text that does not fit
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
    // `n` characters of `s` within `width`, on the left or the right. A
    // field of up to 16 gets its blanks in one copy and the text over them.
    QZ_INLINE bool put_text(const char* s, size_t n, size_t width, bool left) {
        if (n >= width) return put(s, n);
        if (width > 16) return left ? put(s, n) && fill(' ', static_cast<int>(width - n))
                                    : fill(' ', static_cast<int>(width - n)) && put(s, n);
        if (width > static_cast<size_t>(end - pos)) return false;
        copy_short(pos, kSixteenBlanks, width);
        copy_short(left ? pos : pos + (width - n), s, n);
        pos += width;
        return true;
    }
};

// ---------------------------------------------------------------------
// Lines written with room to spare. A listing line goes into a stream's
// buffer, where the characters past the line's end are free: a run or a
// field of up to 16 characters then goes as one 16-character move (its
// blanks as another), and the moves may write past the field into that
// free part, which the next field or line writes over. This is what the
// processor does in one step; a text's NUL is found in the same 16
// characters. Anything longer, or a room running short, goes the exact way.

#if defined(__SSE2__)

using Chars16 = __m128i;

// Sixteen characters from `p`, which may run past the end of p's text
// (never past its page). The read is the processor's own, so the address
// checker doesn't take the characters past the text for a fault.
QZ_INLINE Chars16 load_past_end(const char* p) {
    Chars16 chars;
    __asm__("movdqu %1, %0" : "=x"(chars) : "m"(*reinterpret_cast<const char(*)[16]>(p)));
    return chars;
}

QZ_INLINE Chars16 load_chars(const char* p) { return _mm_loadu_si128(reinterpret_cast<const Chars16*>(p)); }
QZ_INLINE void store_chars(char* p, Chars16 chars) { _mm_storeu_si128(reinterpret_cast<Chars16*>(p), chars); }
QZ_INLINE Chars16 blank_chars() { return _mm_set1_epi8(' '); }

// A bit for each NUL of the sixteen, the first character's lowest.
QZ_INLINE unsigned nul_mask(Chars16 chars) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, _mm_setzero_si128())));
}

constexpr bool kMoves = true;

// The hexadecimal digits of `value`, written backwards from `end` (with
// room for 16 before it): all sixteen at once, one for each half byte,
// most significant first; returns where the first that isn't a leading
// zero starts.
QZ_INLINE char* hex_digits(uint64_t value, char* end, bool upper) {
    const Chars16 bytes = _mm_cvtsi64_si128(static_cast<long long>(__builtin_bswap64(value)));
    const Chars16 half = _mm_set1_epi8(0x0f);
    const Chars16 halves = _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(bytes, 4), half), _mm_and_si128(bytes, half));
    // '0' + 10 is 10 or 7 short of 'a' and 'A'.
    const Chars16 letters = _mm_and_si128(_mm_cmpgt_epi8(halves, _mm_set1_epi8(9)), _mm_set1_epi8(upper ? 7 : 39));
    _mm_storeu_si128(reinterpret_cast<Chars16*>(end - 16), _mm_add_epi8(_mm_add_epi8(halves, _mm_set1_epi8('0')), letters));
    const int digits = value == 0 ? 1 : (67 - __builtin_clzll(value)) / 4;
    return end - digits;
}

#else  // no 16-character moves: every line goes the exact way

struct Chars16 {};
QZ_INLINE Chars16 load_past_end(const char*) { return {}; }
QZ_INLINE Chars16 load_chars(const char*) { return {}; }
QZ_INLINE void store_chars(char*, Chars16) {}
QZ_INLINE Chars16 blank_chars() { return {}; }
QZ_INLINE unsigned nul_mask(Chars16) { return 0; }

constexpr bool kMoves = false;

QZ_INLINE char* hex_digits(uint64_t value, char* end, bool upper) {
    const char* const digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        *--end = digits[value % 16];
        value /= 16;
    } while (value != 0);
    return end;
}

#endif

// Whether the sixteen characters from `p` lie on p's page: a page is
// mapped whole, so they can be read even past the end of p's text.
QZ_INLINE bool sixteen_on_page(const char* p) {
    return (reinterpret_cast<uintptr_t>(p) & 4095) <= 4096 - 16;
}

// As sixteen_on_page, for a `p` that isn't a page's first character:
// one test that also turns away a null pointer, which the caller then
// looks at only on its slower way.
QZ_INLINE bool sixteen_on_page_after_start(const char* p) {
    return ((reinterpret_cast<uintptr_t>(p) - 1) & 4095) < 4096 - 16;
}

// The moves of one step at `pos`, with the room that plan_moves works out.
struct Moves {
    // A literal run of up to 16 characters whose sixteen lie on their page.
    QZ_INLINE static void put_run(char*& pos, const char* run, size_t n) {
        store_chars(pos, load_past_end(run));
        pos += n;
    }
    // `chars`, whose first `n` (up to 16) are the text, within `width`
    // (up to 16): on the left the blanks go over what follows the text.
    QZ_INLINE static void put_padded(char*& pos, Chars16 chars, size_t n, size_t width, bool left) {
        const size_t written = n > width ? n : width;
        if (left) {
            store_chars(pos, chars);
            store_chars(pos + n, blank_chars());
        } else {
            store_chars(pos, blank_chars());
            store_chars(pos + (written - n), chars);
        }
        pos += written;
    }
    // A %s text, its NUL found in the same sixteen characters, within a
    // width of up to 16; false, with nothing written, when it has no NUL
    // there, or is null (see sixteen_on_page_after_start).
    QZ_INLINE static bool put_text(char*& pos, const char* s, size_t width, bool left) {
        if (!sixteen_on_page_after_start(s)) return false;
        const Chars16 chars = load_past_end(s);
        const unsigned nuls = nul_mask(chars);
        if (nuls == 0) return false;
        put_padded(pos, chars, static_cast<unsigned>(__builtin_ctz(nuls)), width, left);
        return true;
    }
    // Digits written backwards up to `end`, with at least 16 characters of
    // room from `start` on, within a width of up to 16; false when they are
    // too many for a move.
    QZ_INLINE static bool put_digits(char*& pos, const char* start, const char* end, size_t width, bool left) {
        const size_t n = static_cast<size_t>(end - start);
        if (n > 16) return false;
        put_padded(pos, load_chars(start), n, width, left);
        return true;
    }
};

// ---------------------------------------------------------------------
// A format is read once into a plan: a list of steps, each a literal run
// of the format followed by one conversion. Writing a line then costs
// only its fields and the copies of its runs.

enum class Length : uint8_t { kNone, kChar, kShort, kLong, kLongLong, kMax, kSize, kPtrdiff };

enum class Kind : uint8_t {
    kEnd,           // the run is the format's last
    kLiteral,       // the run ends in the '%' of a "%%"
    kString,        // %s with a '*' or a precision
    kPlainText,     // %s, %-Ns or %Ns: the common field, written in one step
    kChar,
    kSigned,        // d, i
    kPlainInteger,  // an integer written as one text, its sign or zeros with the digits
    kUnsigned,      // u
    kHex,           // x
    kHexUpper,      // X
};

enum StepFlag : uint8_t {
    kLeft = 1,
    kZero = 2,
    kStarWidth = 4,
    kPrecision = 8,
    kStarPrecision = 16,
    kZeroPad = 32,   // a plain integer's zeros, up to its width, go before its digits
};

// How a line with room to spare writes a step: its run as a move, then
// the common fields by moves too, each way with its own code; anything
// else (a long run, a wide or rare field) the exact way.
enum class Move : uint8_t {
    kExact,
    kTextRight,  // %s or %Ns, N up to 16
    kTextLeft,   // %-Ns, N up to 16
    kInteger,    // a plain integer of width up to 16
    kInt,        // one that is a plain int, %d or %i, the commonest
    kEnd,        // the format's last run
};

struct Step {
    uint16_t run;         // where the literal run starts in the format
    uint16_t run_length;
    uint16_t width;       // as written; a '*' width is read when the step runs
    uint16_t precision;   // for %s, with kPrecision
    Kind kind;
    uint8_t flags;
    Length length;
    Kind conversion;      // an integer's: kSigned, kUnsigned, kHex or kHexUpper
    Move move;
    // The room from the step's start that the moves of the steps from
    // this one to the next exact one need (0 for an exact one).
    uint16_t room_for_moves;
};

// A format's plan, or the mark that the C library formats it (a
// conversion or flag this formatter doesn't do, more steps than a plan
// holds, or a format too long for a step's offsets).
struct Plan {
    static constexpr int kMaxSteps = 48;
    bool library = false;
    int step_count = 0;
    Step steps[kMaxSteps];
};

constexpr size_t kMaxFormatLength = UINT16_MAX;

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
bool read_flags(const char** f, Step* step) {
    for (;; ++*f) {
        if (**f == '-') {
            step->flags |= kLeft;
        } else if (**f == '0') {
            step->flags |= kZero;
        } else {
            return **f != '+' && **f != ' ' && **f != '#' && **f != '\'';
        }
    }
}

bool read_width(const char** f, Step* step) {
    if (**f == '*') {
        ++*f;
        step->flags |= kStarWidth;
        return true;
    }
    int width = 0;
    if (!read_number(f, &width)) return false;
    step->width = static_cast<uint16_t>(width);
    return true;
}

bool read_precision(const char** f, Step* step) {
    if (**f != '.') return true;
    ++*f;
    if (**f == '*') {
        ++*f;
        step->flags |= kStarPrecision;
        return true;
    }
    int precision = 0;
    if (!read_number(f, &precision)) return false;
    step->flags |= kPrecision;
    step->precision = static_cast<uint16_t>(precision);
    return true;
}

void read_length(const char** f, Step* step) {
    switch (**f) {
        case 'h':
            if ((*f)[1] == 'h') {
                step->length = Length::kChar;
                ++*f;
            } else {
                step->length = Length::kShort;
            }
            break;
        case 'l':
            if ((*f)[1] == 'l') {
                step->length = Length::kLongLong;
                ++*f;
            } else {
                step->length = Length::kLong;
            }
            break;
        case 'j': step->length = Length::kMax; break;
        case 'z': step->length = Length::kSize; break;
        case 't': step->length = Length::kPtrdiff; break;
        default: return;
    }
    ++*f;
}

// An integer field is plain, its digits written as one text, unless its
// width is a '*' or its '0' flag would put zeros between a sign and the
// digits; an unsigned one's zeros (up to a width short enough for the
// digits' buffer) are put before the digits. A '-' flag outdoes a '0'.
void read_integer_kind(Kind conversion, Step* step) {
    step->conversion = conversion;
    const bool zeros = (step->flags & (kZero | kLeft)) == kZero;
    const bool plain = (step->flags & kStarWidth) == 0 &&
                       (!zeros || (conversion != Kind::kSigned && step->width <= 20));
    step->kind = plain ? Kind::kPlainInteger : conversion;
    if (plain && zeros) step->flags |= kZeroPad;
}

// The kind of conversion `c`, for the flags and modifiers read; false when
// the C library must do it (%f, %p, a precision on an integer, a '0' flag
// or a length on %s or %c, ...).
bool read_kind(char c, Step* step) {
    const bool zero_or_length = (step->flags & kZero) != 0 || step->length != Length::kNone;
    const bool has_precision = (step->flags & (kPrecision | kStarPrecision)) != 0;
    switch (c) {
        case 's':
            step->kind = (step->flags & (kStarWidth | kPrecision | kStarPrecision)) == 0 ? Kind::kPlainText
                                                                                      : Kind::kString;
            return !zero_or_length;
        case 'c': step->kind = Kind::kChar; return !zero_or_length && !has_precision;
        case 'd': case 'i': read_integer_kind(Kind::kSigned, step); return !has_precision;
        case 'u': read_integer_kind(Kind::kUnsigned, step); return !has_precision;
        case 'x': read_integer_kind(Kind::kHex, step); return !has_precision;
        case 'X': read_integer_kind(Kind::kHexUpper, step); return !has_precision;
        default: return false;
    }
}

// Reads the conversion specification after a '%' into `step`; false when
// the C library must do it.
bool read_conversion(const char** f, Step* step) {
    if (**f == '%') {  // "%%": the run so far, its '%' included, stands alone
        step->kind = Kind::kLiteral;
        ++step->run_length;
        ++*f;
        return true;
    }
    if (!read_flags(f, step) || !read_width(f, step) || !read_precision(f, step)) return false;
    read_length(f, step);
    const char c = **f;
    ++*f;
    return read_kind(c, step);
}

// How each step of a read plan is written with room to spare, and the
// room its moves need: a run of up to 16 moved whole, and a field of up
// to 16 written as 16 from the run's end (a left one's blanks up to 16
// further on), which leaves the next step at most 16 further on. Worked
// out backwards, so that each step knows what it and those after it need
// until an exact one, after which the room is looked at again.
void plan_moves(const char* format, Plan* plan) {
    unsigned after = 0;
    for (int i = plan->step_count - 1; i >= 0; --i) {
        Step& step = plan->steps[i];
        step.move = Move::kExact;
        if (step.run_length <= 16 && sixteen_on_page(format + step.run)) {
            const bool narrow = step.width <= 16;
            if (step.kind == Kind::kEnd)
                step.move = Move::kEnd;
            else if (step.kind == Kind::kPlainText && narrow)
                step.move = (step.flags & kLeft) != 0 ? Move::kTextLeft : Move::kTextRight;
            else if (step.kind == Kind::kPlainInteger && narrow)
                step.move = step.conversion == Kind::kSigned && step.length == Length::kNone ? Move::kInt
                                                                                            : Move::kInteger;
        }
        if (step.move == Move::kExact) {
            after = 0;
        } else {
            const unsigned own = step.run_length + 32u;
            const unsigned with_later = step.run_length + 16u + after;
            after = own > with_later ? own : with_later;
        }
        step.room_for_moves = static_cast<uint16_t>(after);
    }
}

// Reads `format` (`length` characters) into `plan`. The literal runs are
// found with memchr, which reads many characters at a time.
void compile(const char* format, size_t length, Plan* plan) {
    plan->library = true;
    if (length > kMaxFormatLength) return;
    const char* const end = format + length;
    const char* f = format;
    for (int i = 0; i < Plan::kMaxSteps; ++i) {
        const char* percent = static_cast<const char*>(memchr(f, '%', static_cast<size_t>(end - f)));
        if (percent == nullptr) percent = end;
        Step& step = plan->steps[i];
        step = Step{static_cast<uint16_t>(f - format), static_cast<uint16_t>(percent - f), 0, 0,
                    Kind::kEnd, 0, Length::kNone, Kind::kEnd, Move::kExact, 0};
        if (percent == end) {
            plan->step_count = i + 1;
            plan->library = false;
            plan_moves(format, plan);
            return;
        }
        f = percent + 1;
        if (!read_conversion(&f, &step)) return;
    }
}

// ---------------------------------------------------------------------
// Running a plan.

int64_t signed_argument(Length length, va_list* args) {
    // The common int apart, ahead of the table of the others.
    if (length == Length::kNone) return va_arg(*args, int);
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
    if (length == Length::kNone) return va_arg(*args, unsigned);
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

// Zeros before the digits [start, end), up to `width` characters in all
// (room for them is the caller's); returns where they start.
QZ_INLINE char* zeros_before(char* start, const char* end, int width) {
    while (end - start < width) *--start = '0';
    return start;
}

// The width and precision of a field as it runs: a '*' takes its value
// from the arguments, a negative width meaning '-'.
struct Field {
    bool left;
    int width;
    int precision;  // -1: none
};

// False when a '*' width is beyond what this formatter writes.
QZ_INLINE bool read_field(const Step& step, va_list* args, Field* field) {
    field->left = (step.flags & kLeft) != 0;
    field->width = step.width;
    field->precision = (step.flags & kPrecision) != 0 ? step.precision : -1;
    if (step.flags & kStarWidth) {
        int width = va_arg(*args, int);
        if (width < 0) {
            if (width < -kMaxWidth) return false;
            field->left = true;
            width = -width;
        }
        if (width > kMaxWidth) return false;
        field->width = width;
    }
    if (step.flags & kStarPrecision) {
        const int precision = va_arg(*args, int);
        field->precision = precision < 0 ? -1 : precision;
    }
    return true;
}

// Writes `body` (`n` characters, after an optional sign) within the
// width; a '0' flag puts its zeros between the sign and the digits.
QZ_INLINE bool put_padded(Output* out, const Field& field, bool zero, char sign, const char* body,
                          size_t n) {
    const int fill = field.width - static_cast<int>(n) - (sign != '\0' ? 1 : 0);
    if (field.left)
        return (sign == '\0' || out->put(&sign, 1)) && out->put(body, n) && out->fill(' ', fill);
    if (zero)
        return (sign == '\0' || out->put(&sign, 1)) && out->fill('0', fill) && out->put(body, n);
    return out->fill(' ', fill) && (sign == '\0' || out->put(&sign, 1)) && out->put(body, n);
}

// The length of `s`, reading no further than `limit` characters (when
// not negative).
QZ_INLINE size_t bounded_length(const char* s, int limit) {
    if (limit < 0) return strlen(s);
    const void* nul = memchr(s, '\0', static_cast<size_t>(limit));
    if (nul == nullptr) return static_cast<size_t>(limit);
    return static_cast<size_t>(static_cast<const char*>(nul) - s);
}

// The digits of a signed value, its '-' included, written backwards from
// `end`; returns where they start.
QZ_INLINE char* signed_digits(int64_t value, char* end) {
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char* start = decimal_digits(magnitude, end);
    if (value < 0) *--start = '-';
    return start;
}

// The digits of an integer step's argument, as signed_digits.
QZ_INLINE char* integer_text(const Step& step, va_list* args, char* end) {
    if (step.conversion == Kind::kSigned) return signed_digits(signed_argument(step.length, args), end);
    const uint64_t value = unsigned_argument(step.length, args);
    if (step.conversion == Kind::kUnsigned) return decimal_digits(value, end);
    return hex_digits(value, end, step.conversion == Kind::kHexUpper);
}

// The exact ways of run's common steps, apart, so that its write position
// stays where the processor keeps it: each returns the position after
// what it wrote, or null when that doesn't fit.
char* put_exact(char* pos, char* end, const char* s, size_t n) {
    Output out{pos, end};
    return out.put(s, n) ? out.pos : nullptr;
}

char* put_exact_text(char* pos, char* end, const char* s, size_t n, size_t width, bool left) {
    Output out{pos, end};
    return out.put_text(s, n, width, left) ? out.pos : nullptr;
}

// With the sign apart, as a '0' flag puts the zeros between the two.
bool put_integer(Output* out, const Step& step, const Field& field, va_list* args) {
    char digits[24];
    char* const end = digits + sizeof digits;
    const char* body = integer_text(step, args, end);
    char sign = '\0';
    if (*body == '-') sign = *body++;
    return put_padded(out, field, (step.flags & kZero) != 0, sign, body, static_cast<size_t>(end - body));
}

// Writes the conversion of one step; false when the C library must write
// the text (a null %s, a '*' width too wide) or it doesn't fit.
QZ_INLINE bool put_field(Output* out, const Step& step, va_list* args) {
    Field field;
    if (!read_field(step, args, &field)) return false;
    switch (step.kind) {
        case Kind::kString:
        case Kind::kPlainText: {
            const char* s = va_arg(*args, const char*);
            if (s == nullptr) return false;
            return put_padded(out, field, false, '\0', s, bounded_length(s, field.precision));
        }
        case Kind::kChar: {
            const char c = static_cast<char>(va_arg(*args, int));
            return put_padded(out, field, false, '\0', &c, 1);
        }
        default:
            return put_integer(out, step, field, args);
    }
}

// The position after the conversion of a step that isn't a common one,
// or null when the C library must write the line.
char* put_other_field(char* pos, char* end, const Step& step, va_list* args) {
    Output out{pos, end};
    return put_field(&out, step, args) ? out.pos : nullptr;
}

// The field of a step, after its run, the exact way: the position after
// it, or null when it doesn't fit or the C library must write the line.
QZ_INLINE char* put_exact_field(char* pos, char* end, const Step& step, va_list* args) {
    if (step.kind == Kind::kPlainText) {
        const char* s = va_arg(*args, const char*);
        if (s == nullptr) return nullptr;
        return put_exact_text(pos, end, s, strlen(s), step.width, (step.flags & kLeft) != 0);
    }
    if (step.kind == Kind::kPlainInteger) {
        char digits[24];
        char* const last = digits + sizeof digits;
        char* body = integer_text(step, args, last);
        if ((step.flags & kZeroPad) != 0) body = zeros_before(body, last, step.width);
        return put_exact_text(pos, end, body, static_cast<size_t>(last - body), step.width,
                              (step.flags & kLeft) != 0);
    }
    if (step.kind == Kind::kLiteral) return pos;
    return put_other_field(pos, end, step, args);
}

// The run of a step the exact way.
QZ_INLINE char* put_exact_run(char* pos, char* end, const Step& step, const char* format) {
    const char* const literal = format + step.run;
    if (step.run_length == 1 && pos != end) {
        // A single character, the blank between two fields, on its own.
        *pos++ = *literal;
        return pos;
    }
    return put_exact(pos, end, literal, step.run_length);
}

// The text of the plan's steps from `step` on, written the exact way at
// `pos` within [text, end): the length of the whole text, or -1 when it
// doesn't fit or the C library must format it.
int run_exact(const Step* step, const char* format, char* text, char* pos, char* end, va_list* args) {
    for (;; ++step) {
        if ((pos = put_exact_run(pos, end, *step, format)) == nullptr) return -1;
        if (step->kind == Kind::kEnd) return static_cast<int>(pos - text);
        if ((pos = put_exact_field(pos, end, *step, args)) == nullptr) return -1;
    }
}

// A text step by its moves: true when they wrote it; else `pos` is after
// the text written the exact way, or null when it is null or doesn't fit.
template <bool kLeft>
QZ_INLINE bool text_step(char*& pos, char* end, const Step& step, const char* format, va_list* args) {
    Moves::put_run(pos, format + step.run, step.run_length);
    const char* s = va_arg(*args, const char*);
    if (Moves::put_text(pos, s, step.width, kLeft)) return true;
    pos = s == nullptr ? nullptr : put_exact_text(pos, end, s, strlen(s), step.width, kLeft);
    return false;
}

// An integer step by its moves, as text_step; `kInt` for a plain int,
// which has neither a length to look at nor zeros before its digits.
template <bool kInt>
QZ_INLINE bool integer_step(char*& pos, char* end, const Step& step, const char* format, va_list* args) {
    Moves::put_run(pos, format + step.run, step.run_length);
    // Blanks after the digits, for a move of 16 from their start.
    char digits[48];
    char* const last = digits + 24;
    store_chars(last, blank_chars());
    char* body;
    if (kInt) {
        body = signed_digits(va_arg(*args, int), last);
    } else {
        body = integer_text(step, args, last);
        if ((step.flags & kZeroPad) != 0) body = zeros_before(body, last, step.width);
    }
    const bool left = (step.flags & kLeft) != 0;
    if (kInt) {  // an int's 11 characters at most: always one move
        Moves::put_padded(pos, load_chars(body), static_cast<size_t>(last - body), step.width, left);
        return true;
    }
    if (Moves::put_digits(pos, body, last, step.width, left)) return true;
    pos = put_exact_text(pos, end, body, static_cast<size_t>(last - body), step.width, left);
    return false;
}

// As run_exact, from the first step, with room for that step's moves
// (see Moves and plan_moves): each common step goes by its own move code.
// A step written the exact way is followed by a look at the room, and
// the rest of the line goes the exact way when it falls short.
int run_moves(const Step* step, const char* format, char* text, char* end, va_list* args) {
    char* pos = text;
    for (;; ++step) {
        const Move move = step->move;
        // The two sides of a text each with their own code, so that neither
        // asks for the side again.
        if (move == Move::kTextLeft) {
            if (text_step<true>(pos, end, *step, format, args)) continue;
        } else if (move == Move::kTextRight) {
            if (text_step<false>(pos, end, *step, format, args)) continue;
        } else if (move == Move::kInt) {
            if (integer_step<true>(pos, end, *step, format, args)) continue;
        } else if (move == Move::kEnd) {  // every line's, ahead of the rarer integers
            Moves::put_run(pos, format + step->run, step->run_length);
            return static_cast<int>(pos - text);
        } else if (move == Move::kInteger) {
            if (integer_step<false>(pos, end, *step, format, args)) continue;
        } else {
            if ((pos = put_exact_run(pos, end, *step, format)) == nullptr) return -1;
            if (step->kind == Kind::kEnd) return static_cast<int>(pos - text);
            pos = put_exact_field(pos, end, *step, args);
        }
        if (pos == nullptr) return -1;
        if (end - pos < step[1].room_for_moves) return run_exact(step + 1, format, text, pos, end, args);
    }
}

// The text of a plan's `steps` into [text, text + room); its length, or -1 when the
// C library must format it. With `kSpare`, the characters of the room past
// the text may be written too (see Moves).
template <bool kSpare>
int run(const Step* steps, const char* format, char* text, size_t room, va_list* args) {
    char* const end = text + room;
    if (kSpare && kMoves && room >= steps->room_for_moves) return run_moves(steps, format, text, end, args);
    return run_exact(steps, format, text, text, end, args);
}

// ---------------------------------------------------------------------
// The plans of the formats met so far. The tool's formats are string
// literals, read once per run; the key is the format's address, and a
// kept copy of its text, compared before the plan is used, makes sure
// that a format built at run time in memory used again for another text
// never meets another text's plan. A format in the program's read-only
// data (a literal) can't change, so it skips that compare. The tables are bounded: a format that
// finds no room is read anew every time it is used. Only the tool's one
// thread formats.
class PlanCache {
public:
    // The steps of `format`'s plan, a kept one or else `scratch` once read;
    // null when the C library formats it.
    QZ_INLINE const Step* steps_of(const char* format, Plan* scratch) {
        Slot* slot = find(format);
        if (slot != nullptr && slot->format == format && slot->read_only)
            return slot->library ? nullptr : reinterpret_cast<const Step*>(room_ + slot->at);
        return steps_of_unsure(format, slot, scratch);
    }

private:
    // A kept plan is its steps and then the copy of its text, in room_.
    struct Slot {
        const char* format;  // null: free
        uint16_t at;         // where the plan starts in room_
        uint16_t steps;
        uint16_t length;
        bool library;
        bool read_only;  // the format lies in read-only data: no compare
    };

    // A format that is new, or whose kept plan is sure only once its text
    // is compared: apart from the common case, which it would slow down.
    [[gnu::noinline]] const Step* steps_of_unsure(const char* format, Slot* slot, Plan* scratch) {
        if (slot != nullptr && slot->format == format) {
            const Step* steps = reinterpret_cast<const Step*>(room_ + slot->at);
            const char* text = reinterpret_cast<const char*>(steps + slot->steps);
            if (slot->read_only || strncmp(text, format, slot->length + 1u) == 0)
                return slot->library ? nullptr : steps;
            slot = nullptr;  // another text at a known address: not kept
        }
        const size_t length = strlen(format);
        compile(format, length, scratch);
        if (slot != nullptr) keep(slot, format, length, *scratch);
        return scratch->library ? nullptr : scratch->steps;
    }

    static constexpr size_t kSlots = 64;  // a power of two
    // The whole cache fills one page: a run touches one page for it.
    static constexpr size_t kRoom = 4096 - kSlots * sizeof(Slot) - sizeof(uint16_t);

    // The format's slot, or the free one where it goes; null when the
    // table is full.
    QZ_INLINE Slot* find(const char* format) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(format);
        size_t at = static_cast<size_t>((static_cast<uint64_t>(address) * 0x9e3779b97f4a7c15ull) >> 58);
        for (size_t probes = 0; probes < kSlots; ++probes, at = (at + 1) % kSlots) {
            Slot& slot = slots_[at];
            if (slot.format == format || slot.format == nullptr) return &slot;
        }
        return nullptr;
    }

    void keep(Slot* slot, const char* format, size_t length, const Plan& plan) {
        const size_t steps = static_cast<size_t>(plan.step_count) * sizeof(Step);
        // The next plan's steps start on a Step's alignment.
        const size_t size = (steps + length + 1 + alignof(Step) - 1) / alignof(Step) * alignof(Step);
        if (size > kRoom - used_) return;
        memcpy(room_ + used_, plan.steps, steps);
        memcpy(room_ + used_ + steps, format, length + 1);
        *slot = Slot{format, used_, static_cast<uint16_t>(plan.step_count), static_cast<uint16_t>(length),
                     plan.library, in_read_only_text(format)};
        used_ = static_cast<uint16_t>(used_ + size);
    }

    Slot slots_[kSlots] = {};
    alignas(Step) char room_[kRoom] = {};
    uint16_t used_ = 0;
};

static_assert(sizeof(PlanCache) == 4096, "the cache is one page");
// Zeros at start, so the table costs nothing until the first format.
alignas(4096) constinit PlanCache plans;

}  // namespace

namespace {

template <bool kSpare>
int format_with_plan(char* text, size_t room, const char* format, va_list args) {
    Plan scratch;
    const Step* steps = plans.steps_of(format, &scratch);
    if (steps == nullptr) return -1;
    va_list mine;
    va_copy(mine, args);
    const int n = run<kSpare>(steps, format, text, room, &mine);
    va_end(mine);
    return n;
}

}  // namespace

int qz_format_line(char* text, size_t room, const char* format, va_list args) {
    return format_with_plan<true>(text, room, format, args);
}

int qz_vsnprintf(char* text, size_t room, const char* format, va_list args) {
    // Straight into the caller's room, less one for the NUL: a text that
    // doesn't fit is the C library's to cut. The room past the NUL stays
    // as the caller left it.
    const int n = room == 0 ? -1 : format_with_plan<false>(text, room - 1, format, args);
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
