// The core configuration string parser.
//
// The text is a flat stream of tokens; records are recognised by their
// opening tag and then read field by field, each field being a fixed tag
// followed by one value. The parser never writes outside the snapshot's
// tables: records that do not fit are still read through (so the rest of
// the text stays in step) but land in a scratch record that is thrown away.
#include "model/config_parser.h"

#include <array>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/config_numbers.h"
#include "text/console.h"
#include "platform/short_copy.h"

ConfigSnapshot g_snapshot;
uint32_t os_size_limit_mb = kDefaultOsSizeLimitMb;

namespace {

// A controller's "MX:" value raises the host size limit only above this.
constexpr uint32_t kMxThreshold = 0x200000;

// Copies a value into a text field of `room` bytes. A longer value keeps
// its first room - 1 characters; the field is always NUL-terminated.
void copy_text(char* field, size_t room, const char* value) {
    size_t n = 0;
    while (n + 1 < room && value[n] != '\0') {
        field[n] = value[n];
        ++n;
    }
    field[n] = '\0';
}

template <size_t N>
void store_text(char (&field)[N], const char* value) {
    copy_text(field, N, value);
}

// A token ends at a separator, at the text's NUL, at its end, and an
// enclosed one at its closing caret: one table look-up per character.
struct Stops {
    bool separator[256] = {};
    bool plain[256] = {};
    bool enclosed[256] = {};
    constexpr Stops() {
        for (const char* c = " \r\n"; *c != '\0'; ++c)
            separator[static_cast<unsigned char>(*c)] = plain[static_cast<unsigned char>(*c)] = true;
        plain[0] = true;
        enclosed[0] = enclosed[static_cast<unsigned char>('^')] = true;
    }
};
constexpr Stops kStops;

const char* skip_separators(const char* pos, const char* end) {
    // Mostly one blank stands between tokens.
    if (pos < end && *pos == ' ') ++pos;
    while (pos < end && kStops.separator[static_cast<unsigned char>(*pos)]) ++pos;
    return pos;
}

#if defined(__SSE2__)
// Where the first of the 16 characters at `pos` that may end a token
// stands: for an enclosed token its stops themselves, for a plain one any
// character up to a blank (its stops are all among them). 16 when none.
template <bool Enclosed>
unsigned first_candidate_stop(const char* pos) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos));
    __m128i candidates;
    if constexpr (Enclosed) {
        candidates = _mm_or_si128(_mm_cmpeq_epi8(chars, _mm_setzero_si128()), _mm_cmpeq_epi8(chars, _mm_set1_epi8('^')));
    } else {
        candidates = _mm_cmpeq_epi8(_mm_min_epu8(chars, _mm_set1_epi8(' ')), chars);
    }
    // The bit above the 16 lanes makes "none" come out as 16.
    return static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(candidates)) | 0x10000u));
}
#endif

// The first character from `pos` on that ends an enclosed or a plain
// token, or `end`. Most tokens end within 16 characters, where they are
// found in one step. When the text's last character is a NUL, which stops
// every kind of token, no token runs past it, and the walk needs no check
// against the end.
template <bool Enclosed>
[[gnu::always_inline]] inline const char* token_end(const char* pos, const char* end) {
    const bool* const stop = Enclosed ? kStops.enclosed : kStops.plain;
#if defined(__SSE2__)
    if (end - pos >= 16) {
        // No character before the candidate ends the token.
        pos += first_candidate_stop<Enclosed>(pos);
        if (pos < end && stop[static_cast<unsigned char>(*pos)]) return pos;
    }
#endif
    if (end[-1] == '\0') {
        while (!stop[static_cast<unsigned char>(*pos)]) ++pos;
        return pos;
    }
    while (pos < end && !stop[static_cast<unsigned char>(*pos)]) ++pos;
    return pos;
}

// The token that starts at `pos`, a character that ends no token: the
// token in place, and where the next scan starts.
inline const char* scan_started_token(const char* pos, const char* end, const char** token, size_t* length) {
    const bool enclosed = *pos == '^';
    if (enclosed || *pos == '{') ++pos;
    const char* const start = pos;
    if (pos < end) pos = enclosed ? token_end<true>(pos, end) : token_end<false>(pos, end);
    // Characters past the room are consumed but not kept.
    const size_t found = static_cast<size_t>(pos - start);
    *token = start;
    *length = found < kMaxTokenLength ? found : kMaxTokenLength;
    if (enclosed && pos < end && *pos != '\0') ++pos;  // the closing caret
    return pos;
}

// The token at `value` when it is written in its common short form: up to
// 15 characters, none of them a blank or control character, and a blank
// behind them; or enclosed, up to 15 characters between two carets. Such a
// token is found with one 16-byte compare and no walk. Gives the token in
// place and where the next scan starts, as scan_started_token would; false
// (nothing given) for any other token, which the caller scans in full.
[[gnu::always_inline]] inline bool short_token_at(const char* value, const char* end, const char** token,
                                                  size_t* length, const char** next) {
#if defined(__SSE2__)
    // The token and the byte that ends it lie within the text.
    if (end - value < 17) return false;
    if (*value == '^') {
        const unsigned found = first_candidate_stop<true>(value + 1);
        if (found == 16 || value[1 + found] != '^') return false;
        *token = value + 1;
        *length = found;
        *next = value + found + 2;
        return true;
    }
    // Every stop of a plain token is a blank or a control character, so
    // none stands before the first such character; a brace opens the token
    // in full.
    const unsigned found = first_candidate_stop<false>(value);
    if (found == 0 || found == 16 || value[found] != ' ' || *value == '{') return false;
    *token = value;
    *length = found;
    *next = value + found;
    return true;
#else
    (void)value, (void)end, (void)token, (void)length, (void)next;
    return false;
#endif
}

// The token that starts at `pos`, where skip_separators stopped: the
// token in place, the cursor behind it. False at the end of the text.
inline bool scan_token_at(ConfigCursor* cursor, const char* pos, const char** token, size_t* length) {
    if (pos == cursor->end || *pos == '\0') {
        cursor->pos = pos;
        return false;
    }
    cursor->pos = scan_started_token(pos, cursor->end, token, length);
    return true;
}

inline bool scan_token(ConfigCursor* cursor, const char** token, size_t* length) {
    return scan_token_at(cursor, skip_separators(cursor->pos, cursor->end), token, length);
}

// A fixed tag. Fields are mostly written as a blank, the tag and a blank:
// that form is also kept as one word in the machine's byte order, so that
// it is found with one load and one compare. A template argument, so that
// the word is a constant in the code that matches it.
struct Tag {
    char text[8];
    size_t length;
    uint64_t pattern;
    uint64_t mask;
};

template <size_t N>
consteval Tag tag(const char (&text)[N]) {
    static_assert(N + 1 <= 8, "a tag and its two blanks fit one word");
    Tag t{};
    std::array<unsigned char, 8> bytes{};
    std::array<unsigned char, 8> mask{};
    for (size_t i = 0; i <= N; ++i) {
        if (i + 1 < N) t.text[i] = text[i];
        bytes[i] = i == 0 || i == N ? ' ' : static_cast<unsigned char>(text[i - 1]);
        mask[i] = 0xff;
    }
    t.length = N - 1;
    t.pattern = std::bit_cast<uint64_t>(bytes);
    t.mask = std::bit_cast<uint64_t>(mask);
    return t;
}

// Tag `t` with "0x", the start of a plain hex value, behind its blank: the
// same word then also finds a hex value's prefix.
consteval Tag with_hex_prefix(Tag t) {
    auto bytes = std::bit_cast<std::array<unsigned char, 8>>(t.pattern);
    auto mask = std::bit_cast<std::array<unsigned char, 8>>(t.mask);
    const size_t at = t.length + 2;
    if (at + 2 > bytes.size()) throw "a hex tag, its blanks and \"0x\" fit one word";
    bytes[at] = '0';
    bytes[at + 1] = 'x';
    mask[at] = mask[at + 1] = 0xff;
    t.pattern = std::bit_cast<uint64_t>(bytes);
    t.mask = std::bit_cast<uint64_t>(mask);
    return t;
}

// A field's common form, from the blank before its tag to the byte that
// ends its value, lies within this many bytes (the longest: a blank, a
// four-letter tag, a blank, "0x", 16 digits and the blank behind them).
// The common form is looked for only where the whole span lies within the
// text, so that its readers look at no end but the span's.
constexpr ptrdiff_t kFieldSpan = 32;

// How far a field's common form may be looked for. `end` bounds the text;
// a field's span may start at any place up to `last_field`, which is 0
// where none may (a text shorter than a span).
struct Reach {
    const char* end;
    uintptr_t last_field;
};

Reach reach_of(const char* text, const char* end) {
    return Reach{end, end - text < kFieldSpan ? 0 : reinterpret_cast<uintptr_t>(end - kFieldSpan)};
}

// The end of the span of the field whose blank is at `pos`, where
// value_after found its tag: within the text.
const char* span_end(const char* pos) { return pos + kFieldSpan; }

// Where the value behind tag T starts when a blank, the tag and a blank
// stand at `pos`; null otherwise. Within a span of the text's end this
// always says null, and the caller takes the full path.
template <Tag T>
const char* value_after(const char* pos, Reach reach) {
    if (reinterpret_cast<uintptr_t>(pos) > reach.last_field) return nullptr;
    if constexpr (T.mask == 0xffffffffffull) {
        // Five bytes, as a two-letter tag takes: two compares with
        // constants in the code, cheaper than the masked word.
        constexpr uint32_t kHead = std::bit_cast<std::array<uint32_t, 2>>(T.pattern)[0];
        uint32_t head;
        memcpy(&head, pos, sizeof head);
        return head == kHead && pos[4] == ' ' ? pos + T.length + 2 : nullptr;
    }
    uint64_t word;
    memcpy(&word, pos, sizeof word);
    return (word & T.mask) == T.pattern ? pos + T.length + 2 : nullptr;
}

// Takes the next token when it is `tag` written plainly (no opening brace,
// followed by a separator, the NUL or the end), which is what scan_token
// would read as that tag; false leaves the cursor where it was.
bool take_plain_tag(ConfigCursor* cursor, const Tag& tag) {
    const char* pos = skip_separators(cursor->pos, cursor->end);
    if (static_cast<size_t>(cursor->end - pos) < tag.length || memcmp(pos, tag.text, tag.length) != 0)
        return false;
    pos += tag.length;
    if (pos < cursor->end && !kStops.plain[static_cast<unsigned char>(*pos)]) return false;
    cursor->pos = pos;
    return true;
}

// Which opening tags a token may start: any record, or only a disk, array,
// element or spare record (and "Done:"), as behind a short disk record.
enum class Follow { kAnyRecord, kDiskOrArray };

enum class Outcome {
    kNext,       // record done; go on with the next token
    kAgain,      // record done; the token in hand is looked at again
    kDropped,    // the token opens no record here; go on with the next one
    kAbandoned,  // disk record without a known type; skip to the next record
    kEnd,        // the text ended where that is allowed: the read succeeds
    kFail,       // malformed record: the read fails
};

struct Parser {
    ConfigSnapshot* snapshot;
    ConfigCursor cursor;
    // The token in hand: `length` characters (at most kMaxTokenLength), not
    // NUL-terminated.
    const char* token;
    size_t length;
    int previous_array_number;
    // The last PD, LD and LE numbers read (0 before the first): a record
    // number that does not convert keeps the one before it, like any
    // other value.
    int disk_slot;
    int array_record_number;
    int element_slot;
    // The array of the last "LD:" record, null before the first one.
    ArrayRecord* last_array;
    // Where "LE:" and "SP:" records go: the layout of the last "LD:"
    // record, or the scratch layout when there is none or it had no room.
    ArrayLayout* layout;
    // Destinations for records that have no room. Only what a later record
    // reads of its layout (the array number and the spare count) is set at
    // the start; the rest is written and never read back, so it is not
    // cleared (and its 6.6 KB of stack are not touched on every parse).
    ControllerRecord scratch_controller;
    ArrayRecord scratch_array;
    SpareRecord scratch_spare;
    // How far a field's common form may be looked for: to the text's end,
    // or nowhere when every field is read token by token (for tests that
    // compare the two).
    Reach common_form;
};

// Whether the token in hand is `tag`.
bool is(const Parser* p, const char* tag, size_t length) {
    return p->length == length && memcmp(p->token, tag, length) == 0;
}

template <size_t N>
bool is(const Parser* p, const char (&tag)[N]) {
    return is(p, tag, N - 1);
}

bool is(const Parser* p, const Tag& tag) { return is(p, tag.text, tag.length); }

// Copies a token into a text field, as copy_text does.
template <size_t N>
void store_text(char (&field)[N], const char* token, size_t length) {
    const size_t n = length < N - 1 ? length : N - 1;
    copy_short(field, token, n);
    field[n] = '\0';
}

template <size_t N>
void store_text(char (&field)[N], const Parser* p) {
    store_text(field, p->token, p->length);
}

// Reads the next token into p->token; false at the end of the text.
bool next(Parser* p) { return scan_token(&p->cursor, &p->token, &p->length); }

// Makes the `length` characters at `start` the token in hand.
void take_plain_token(Parser* p, const char* start, size_t length) {
    p->token = start;
    p->length = length;
    p->cursor.pos = start + length;
}

// next(), with the token that mostly comes here, tag T, taken in one load.
template <Tag T>
bool next_likely(Parser* p) {
    if (const char* value = value_after<T>(p->cursor.pos, p->common_form)) {
        take_plain_token(p, value - 1 - T.length, T.length);
        return true;
    }
    return next(p);
}

// A record's opening tag with its blank, as the four bytes in the order
// that a load gives them.
consteval uint32_t opening(const char (&text)[5]) {
    std::array<unsigned char, 4> bytes{};
    for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(text[i]);
    return std::bit_cast<uint32_t>(bytes);
}

// next(), where a record has just ended: mostly one separator and the next
// disk, array or element record's tag follow, and are taken with one load.
[[gnu::always_inline]] inline bool next_at_record(Parser* p) {
    const char* const pos = p->cursor.pos;
    if (p->common_form.end - pos >= 5 && kStops.separator[static_cast<unsigned char>(*pos)]) {
        uint32_t word;
        memcpy(&word, pos + 1, sizeof word);
        if (word == opening("PD: ") || word == opening("LE: ") || word == opening("LD: ")) {
            take_plain_token(p, pos + 1, 3);
            return true;
        }
    }
    return next(p);
}

// The parse error that names the token in hand.
Outcome parse_error(const Parser* p) {
    qz_printf("parse_error: %.*s\n", static_cast<int>(p->length), p->token);
    return Outcome::kFail;
}

// The parse error where the text ended too early.
Outcome parse_error_at_end() {
    qz_printf("parse_error: %s\n", "(null)");
    return Outcome::kFail;
}

// Reads the tag that must come next. Prints the parse error when it does
// not. Kept out of line: fields mostly take the one-load path.
[[gnu::noinline]] bool expect_tag(Parser* p, const Tag& tag) {
    if (take_plain_tag(&p->cursor, tag)) {
        p->token = p->cursor.pos - tag.length;
        p->length = tag.length;
        return true;
    }
    if (!next(p)) {
        parse_error_at_end();
        return false;
    }
    if (!is(p, tag)) {
        parse_error(p);
        return false;
    }
    return true;
}

// Reads the value that must come next into p->token.
bool expect_value(Parser* p) {
    if (!next(p)) {
        parse_error_at_end();
        return false;
    }
    return true;
}

// expect_value(), with the token that mostly comes here taken in one load.
template <Tag T>
bool expect_value_likely(Parser* p) {
    if (!next_likely<T>(p)) {
        parse_error_at_end();
        return false;
    }
    return true;
}

// Conversions: a value that does not convert leaves the target unchanged.
template <typename T>
void convert_dec(const Parser* p, T* target) {
    int32_t value;
    if (read_config_decimal(p->token, p->length, &value)) *target = value;
}

template <typename T>
void convert_hex(const Parser* p, T* target) {
    uint64_t value;
    if (read_config_hex(p->token, p->length, &value)) *target = static_cast<T>(value);
}

// A plain number token that ends where scan_token would end it (at a
// separator, the NUL or the end of the text) is read in the same pass as
// the token; `length` is what the reader took, 0 for none.
bool ends_plain_token(const char* start, size_t length, const char* end) {
    const char* const after = start + length;
    return length != 0 && (after == end || kStops.plain[static_cast<unsigned char>(*after)]);
}

// The value that must come next, converted as `convert` converts it: a
// plain number that `read_plain` takes whole is read in the token's pass.
template <typename Plain, typename T>
bool plain_or_converted(Parser* p, T* target,
                        size_t (*read_plain)(const char*, const char*, Plain*),
                        void (*convert)(const Parser*, T*)) {
    const char* start = skip_separators(p->cursor.pos, p->cursor.end);
    Plain value;
    const size_t length = read_plain(start, p->cursor.end, &value);
    if (!ends_plain_token(start, length, p->cursor.end)) {
        if (!expect_value(p)) return false;
        convert(p, target);
        return true;
    }
    take_plain_token(p, start, length);
    *target = static_cast<T>(value);
    return true;
}

template <typename T>
bool value_hex(Parser* p, T* target) {
    return plain_or_converted<uint64_t>(p, target, read_plain_hex, convert_hex<T>);
}

template <typename T>
bool value_dec(Parser* p, T* target) {
    return plain_or_converted<int32_t>(p, target, read_plain_decimal, convert_dec<T>);
}

// ---------------------------------------------------------------------------
// Records as tables. Most of a record is a run of fields, each a fixed tag
// and one value; a run is a list of its fields, read in one function that
// keeps its place in a register. Each field takes the common form (a
// blank, the tag, a blank and a plain value) in one pass, and anything
// else the full way, token by token, with every message and odd-input
// rule of the full path; the run then goes on in the common form. The
// records' irregular parts (optional fields, type words, where a record
// goes) stay code.

// Where a run stands: the next field's place and the token in hand.
struct Run {
    const char* pos;
    const char* token;
    size_t length;
};

// The record type and field type of a data member pointer.
template <auto Member>
struct MemberOf;
template <typename Record, typename T, T Record::*Member>
struct MemberOf<Member> {
    using RecordType = Record;
    using FieldType = T;
};

template <auto Member>
auto& field_of(void* record) {
    return static_cast<typename MemberOf<Member>::RecordType*>(record)->*Member;
}

// A field whose value is one token, given to `Use`. Use returns false to
// refuse the token, which is then a parse error.
template <Tag T, bool (*Use)(const char* token, size_t length, void* record)>
struct TokenField {
    // The common form; false when it is not there (nothing is written).
    static bool fast(Run* run, Reach reach, void* record) {
        const char* const end = reach.end;
        const char* const value = value_after<T>(run->pos, reach);
        if (value == nullptr) return false;
        const char* short_token;
        size_t short_length;
        const char* after;
        // A short token and the byte behind it lie within the span.
        static_assert(T.length + 2 + 17 <= kFieldSpan);
        if (short_token_at(value, span_end(run->pos), &short_token, &short_length, &after)) {
            if (!Use(short_token, short_length, record)) return false;
            *run = Run{after, short_token, short_length};
            return true;
        }
        if (kStops.plain[static_cast<unsigned char>(*value)]) return false;
        // No separator and no NUL stands at `value`, before the end: it is
        // where scan_token would start the token.
        const char* token = value;
        size_t length = 0;
        const char* const next = scan_started_token(value, end, &token, &length);
        if (!Use(token, length, record)) return false;
        *run = Run{next, token, length};
        return true;
    }
    static bool full(Parser* p, void* record) {
        if (!expect_tag(p, T) || !expect_value(p)) return false;
        if (Use(p->token, p->length, record)) return true;
        parse_error(p);
        return false;
    }
};

// The shortest values, which most number fields hold, with the blank that
// ends them: one or two decimal digits, or "0x" and one hex digit. Each
// gives the value's length, 0 when it is not such a value; `kReach` is how
// many bytes from the value's start it looks at.
struct ShortDecimal {
    static constexpr size_t kReach = 3;
    static size_t read(const char* value, int32_t* number) {
        const unsigned first = static_cast<unsigned char>(value[0]) - static_cast<unsigned>('0');
        if (first > 9) return 0;
        if (value[1] == ' ') {
            *number = static_cast<int32_t>(first);
            return 1;
        }
        const unsigned second = static_cast<unsigned char>(value[1]) - static_cast<unsigned>('0');
        if (second > 9 || value[2] != ' ') return 0;
        *number = static_cast<int32_t>(first * 10 + second);
        return 2;
    }
};

struct ShortHex {
    static constexpr size_t kReach = 4;
    static size_t read(const char* value, uint64_t* number) {
        const int digit = config_numbers_detail::kHexDigits.value[static_cast<unsigned char>(value[2])];
        if (digit < 0 || value[3] != ' ') return 0;
        *number = static_cast<uint64_t>(digit);
        return 3;
    }
};

// A number field: a plain number that ends its token is read as it is
// found; anything else goes through `Value`, the full reader. `Shape` is
// the word that finds the common form: the tag, or the tag and what every
// plain value starts with, which `ReadPlain` then need not look at again.
// Where the text reaches the bytes that `Short` looks at (always, when the
// word that found the tag covers them), the shortest values are taken
// first.
template <Tag T, Tag Shape, auto Member, typename Plain, size_t (*ReadPlain)(const char*, const char*, Plain*),
          bool (*Value)(Parser*, typename MemberOf<Member>::FieldType*), typename Short>
struct NumberField {
    static constexpr bool kShortInWord = Shape.length + 2 + Short::kReach <= 8;
    static bool fast(Run* run, Reach reach, void* record) {
        const char* const value = value_after<Shape>(run->pos, reach);
        if (value == nullptr) return false;
        // The readers look at no more than "0x", 16 digits and the byte
        // behind them, all within the span; given its end, they take the
        // same paths as with the text's, which lies at or past it.
        static_assert(T.length + 2 + 19 <= kFieldSpan);
        const char* const end = span_end(run->pos);
        Plain number;
        const bool short_in_reach = kShortInWord || end - value >= static_cast<ptrdiff_t>(Short::kReach);
        size_t length = short_in_reach ? Short::read(value, &number) : 0;
        if (length == 0) {
            length = ReadPlain(value, end, &number);
            // The byte behind the value lies within the span.
            if (length == 0 || !kStops.plain[static_cast<unsigned char>(value[length])]) return false;
        }
        field_of<Member>(record) = static_cast<typename MemberOf<Member>::FieldType>(number);
        *run = Run{value + length, value, length};
        return true;
    }
    static bool full(Parser* p, void* record) { return expect_tag(p, T) && Value(p, &field_of<Member>(record)); }
};

// No short form is looked for first: the field's values are mostly longer.
struct NoShortForm {
    static constexpr size_t kReach = 8;
    template <typename Plain>
    static size_t read(const char*, Plain*) {
        return 0;
    }
};

template <Tag T, auto Member>
using HexField = NumberField<T, with_hex_prefix(T), Member, uint64_t, read_hex_after_prefix,
                             value_hex<typename MemberOf<Member>::FieldType>, ShortHex>;

// A hex field whose values mostly have exactly `Width` digits.
template <Tag T, auto Member, size_t Width>
using WideHexField = NumberField<T, with_hex_prefix(T), Member, uint64_t, read_hex_of_width<Width>,
                                 value_hex<typename MemberOf<Member>::FieldType>, NoShortForm>;

template <Tag T, auto Member>
using SizeField = WideHexField<T, Member, 8>;

template <Tag T, auto Member>
using IdField = WideHexField<T, Member, 16>;

template <Tag T, auto Member>
using DecField = NumberField<T, T, Member, int32_t, read_plain_decimal, value_dec<typename MemberOf<Member>::FieldType>,
                             ShortDecimal>;

// Token uses.
template <auto Member>
bool store_value(const char* token, size_t length, void* record) {
    store_text(field_of<Member>(record), token, length);
    return true;
}

template <auto Member>
bool float_value(const char* token, size_t length, void* record) {
    float value;
    if (read_config_float(token, length, &value)) field_of<Member>(record) = value;
    return true;
}

bool skip_value(const char*, size_t, void*) { return true; }

template <Tag T, auto Member>
using TextField = TokenField<T, store_value<Member>>;

template <Tag T, auto Member>
using FloatField = TokenField<T, float_value<Member>>;

template <Tag T>
using SkippedField = TokenField<T, skip_value>;

// The full path of one field from `pos`, kept out of line: it is seldom
// taken. Leaves the token in hand in p; null on a parse error. It is given
// the place rather than the run, so that the run can stay in registers.
template <typename Field>
[[gnu::noinline]] const char* read_field_in_full(Parser* p, const char* pos, void* record) {
    p->cursor.pos = pos;
    return Field::full(p, record) ? p->cursor.pos : nullptr;
}

template <typename Field>
[[gnu::always_inline]] inline bool read_field(Parser* p, Reach reach, Run* run, void* record) {
    if (Field::fast(run, reach, record)) return true;
    const char* const pos = read_field_in_full<Field>(p, run->pos, record);
    if (pos == nullptr) return false;
    *run = Run{pos, p->token, p->length};
    return true;
}

// Takes one field in its common form; false (nothing read) when it is not
// there, and the caller goes on the full way.
template <typename Field>
bool take_common_form(Parser* p, void* record) {
    Run run{p->cursor.pos, p->token, p->length};
    if (!Field::fast(&run, p->common_form, record)) return false;
    p->cursor.pos = run.pos;
    p->token = run.token;
    p->length = run.length;
    return true;
}

// A run of fields, read in their order. False on a parse error.
template <typename... Fields>
struct FieldRun {
    static bool read(Parser* p, void* record) {
        const Reach reach = p->common_form;
        Run run{p->cursor.pos, p->token, p->length};
        if (!(read_field<Fields>(p, reach, &run, record) && ...)) return false;
        p->cursor.pos = run.pos;
        p->token = run.token;
        p->length = run.length;
        return true;
    }
};

// A record number of one or two digits behind one blank, with the blank
// that ends it, as a record's opening tag mostly has it; false (nothing
// read) for any other.
bool short_record_number(Parser* p, int* number) {
    const char* const pos = p->cursor.pos;
    if (p->common_form.end - pos < static_cast<ptrdiff_t>(1 + ShortDecimal::kReach) || *pos != ' ') return false;
    int32_t value;
    const size_t length = ShortDecimal::read(pos + 1, &value);
    if (length == 0) return false;
    take_plain_token(p, pos + 1, length);
    *number = value;
    return true;
}

// Reads a record number into `number`, unless `read` says that it was
// read already, and checks its range. A number that does not convert
// leaves `number` as it was (the last one read, always in range), so the
// record goes on with it.
[[gnu::noinline]] bool record_number_in_full(Parser* p, int low, int high, const char* range_message, int* number,
                                             bool read) {
    if (!read && !value_dec(p, number)) return false;
    if (*number < low || *number > high) {
        qz_printf(range_message, *number);
        parse_error(p);
        return false;
    }
    return true;
}

// record_number_in_full, with a short number in range taken at once.
[[gnu::always_inline]] inline bool record_number(Parser* p, int low, int high, const char* range_message,
                                                 int* number) {
    const bool read = short_record_number(p, number);
    if (read && *number >= low && *number <= high) return true;
    return record_number_in_full(p, low, high, range_message, number, read);
}

Outcome read_buffer_size(Parser* p) { return expect_value(p) ? Outcome::kNext : Outcome::kFail; }

// A bus name is kept only while the controller table has room; the record
// read is the snapshot.
bool bus_name_value(const char* token, size_t length, void* record) {
    ConfigSnapshot* s = static_cast<ConfigSnapshot*>(record);
    if (s->controller_count < kMaxControllers) {
        store_text(s->controllers[s->controller_count].bus_name, token, length);
    }
    return true;
}

using BusFields = FieldRun<SkippedField<tag("GE:")>, SkippedField<tag("NM:")>,
                           TokenField<tag("BN:"), bus_name_value>>;

Outcome read_controller_bus(Parser* p) {
    if (!expect_value(p) || !BusFields::read(p, p->snapshot)) return Outcome::kFail;
    return Outcome::kNext;
}

// A controller's "MX:" value raises the host size limit; the record does
// not keep it.
bool size_limit_value(const char* token, size_t length, void*) {
    uint64_t mx = 0;
    read_config_hex(token, length, &mx);
    uint32_t mx_mb = static_cast<uint32_t>(mx);
    if (mx_mb > kMxThreshold) os_size_limit_mb = mx_mb;
    return true;
}

using ControllerFields = FieldRun<TextField<tag("CN:"), &ControllerRecord::model>,
                                  HexField<tag("CSN:"), &ControllerRecord::serial_number>,
                                  TextField<tag("BB:"), &ControllerRecord::bios_version>,
                                  TokenField<tag("MX:"), size_limit_value>,
                                  DecField<tag("NP:"), &ControllerRecord::port_count>,
                                  HexField<tag("VI:"), &ControllerRecord::pci_vendor_id>,
                                  HexField<tag("DI:"), &ControllerRecord::pci_device_id>>;

Outcome read_controller(Parser* p) {
    ConfigSnapshot* s = p->snapshot;
    // Controllers beyond the table are read through and not kept; their
    // "MX:" value still counts for the host size limit.
    ControllerRecord* c = s->controller_count < kMaxControllers
                              ? &s->controllers[s->controller_count]
                              : &p->scratch_controller;
    if (!value_dec(p, &c->number) || !ControllerFields::read(p, c)) return Outcome::kFail;
    if (s->controller_count < kMaxControllers) ++s->controller_count;
    return Outcome::kNext;
}

// A disk record counts even when it repeats a slot, but the count never
// passes the number of slots, so the lookups stay within the table.
void count_disk(ConfigSnapshot* s) {
    if (s->disk_count < kMaxDiskSlots) ++s->disk_count;
}

bool is_disk_type(const char* token, size_t length) {
    switch (length) {
        case 4: return memcmp(token, "Disk", 4) == 0 || memcmp(token, "Core", 4) == 0;
        case 6: return memcmp(token, "Legacy", 6) == 0;
        case 7: return memcmp(token, "Unknown", 7) == 0;
        default: return false;
    }
}

// A known type word; any other leaves the record to read_disk_type.
bool disk_type_value(const char* token, size_t length, void* record) {
    if (!is_disk_type(token, length)) return false;
    store_text(static_cast<DiskRecord*>(record)->type, token, length);
    return true;
}

constexpr Tag kTypeTag = tag("TY:");

// A record without a known type is abandoned, uncounted; reading goes on
// behind the token that did not fit, skipping the rest of the record (its
// "CD:" would otherwise be taken for a controller record). kNext: typed.
Outcome read_disk_type(Parser* p, DiskRecord* d) {
    if (take_common_form<TokenField<kTypeTag, disk_type_value>>(p, d)) return Outcome::kNext;
    if (!expect_value_likely<kTypeTag>(p)) return Outcome::kFail;
    if (!is(p, kTypeTag)) return Outcome::kAbandoned;
    if (!expect_value(p)) return Outcome::kFail;
    if (!is_disk_type(p->token, p->length)) return Outcome::kAbandoned;
    store_text(d->type, p);
    return Outcome::kNext;
}

using DiskIdentityFields = FieldRun<TextField<tag("ST:"), &DiskRecord::state>,
                                    IdField<tag("ID:"), &DiskRecord::id>,
                                    TextField<tag("NM:"), &DiskRecord::device_name>>;

// "N" or "Y"; any other word is refused.
bool global_spare_value(const char* token, size_t length, void* record) {
    if (length != 1 || (*token != 'N' && *token != 'Y')) return false;
    static_cast<DiskRecord*>(record)->global_spare = *token == 'Y';
    return true;
}

constexpr Tag kLargestFreeTag = tag("LS:");
constexpr Tag kFreeTag = tag("TS:");

// An optional field: its common form is `Common`'s. In any other form the
// token in its place is taken, and only when it is the tag is the value
// read, by `Value`; so a missing field swallows the next field's tag.
template <Tag T, typename Common, bool (*Value)(Parser*, void*)>
struct OptionalField {
    static bool fast(Run* run, Reach reach, void* record) { return Common::fast(run, reach, record); }
    static bool full(Parser* p, void* record) {
        if (!expect_value_likely<T>(p)) return false;
        return !is(p, T) || Value(p, record);
    }
};

template <auto Member>
bool hex_value_of(Parser* p, void* record) {
    return value_hex(p, &field_of<Member>(record));
}

template <auto Member>
bool text_value_of(Parser* p, void* record) {
    if (!expect_value(p)) return false;
    store_text(field_of<Member>(record), p);
    return true;
}

// Each of the two free-space fields is optional, but a missing "LS:"
// swallows the "TS:" tag, and then its value is dropped in turn.
template <Tag T, auto Member>
using OptionalSizeField = OptionalField<T, SizeField<T, Member>, hex_value_of<Member>>;

// Empties a text field where it stands in the run, before the fields
// behind it are looked for; it reads nothing.
template <auto Member>
struct EmptiedText {
    static bool fast(Run*, Reach, void* record) {
        field_of<Member>(record)[0] = '\0';
        return true;
    }
    static bool full(Parser*, void* record) {
        field_of<Member>(record)[0] = '\0';
        return true;
    }
};

// From the "CD:" value's tag on to "PT:". The firmware is emptied before
// its tag is looked for.
using DiskDetailFields = FieldRun<DecField<tag("CH:"), &DiskRecord::channel>,
                                  DecField<tag("RT:"), &DiskRecord::rt>,
                                  DecField<tag("HD:"), &DiskRecord::number>,
                                  HexField<tag("FE:"), &DiskRecord::features>,
                                  TokenField<tag("GS:"), global_spare_value>,
                                  SizeField<tag("SI:"), &DiskRecord::size_sectors>,
                                  OptionalSizeField<kLargestFreeTag, &DiskRecord::largest_free_sectors>,
                                  OptionalSizeField<kFreeTag, &DiskRecord::free_sectors>,
                                  TextField<tag("MO:"), &DiskRecord::model>,
                                  TextField<tag("SN:"), &DiskRecord::serial_number>,
                                  EmptiedText<&DiskRecord::firmware>,
                                  TextField<tag("FW:"), &DiskRecord::firmware>,
                                  HexField<tag("PT:"), &DiskRecord::port_type>>;

// From the "CH:" tag to "PT:". kNext: all read.
Outcome read_disk_details(Parser* p, DiskRecord* d) {
    return DiskDetailFields::read(p, d) ? Outcome::kNext : Outcome::kFail;
}

constexpr Tag kDiskControllerTag = tag("CD:");

Outcome read_disk(Parser* p, Follow* follow) {
    ConfigSnapshot* s = p->snapshot;
    if (!record_number(p, 0, kMaxDiskSlots - 1, "invalid Physical Disk Number: %d\n",
                       &p->disk_slot)) {
        return Outcome::kFail;
    }
    DiskRecord* d = &s->disks[p->disk_slot];
    const Outcome typed = read_disk_type(p, d);
    if (typed != Outcome::kNext) return typed;
    if (!DiskIdentityFields::read(p, d)) return Outcome::kFail;

    // Without "CD:" the record is short: the rest of the slot keeps what
    // it held, and the token in hand opens the next record.
    if (!take_common_form<DecField<kDiskControllerTag, &DiskRecord::controller>>(p, d)) {
        if (!next_likely<kDiskControllerTag>(p)) {
            count_disk(s);
            return Outcome::kEnd;
        }
        if (!is(p, kDiskControllerTag)) {
            count_disk(s);
            *follow = Follow::kDiskOrArray;
            return Outcome::kAgain;
        }
        if (!value_dec(p, &d->controller)) return Outcome::kFail;
    }

    const Outcome read = read_disk_details(p, d);
    if (read != Outcome::kNext) return read;
    count_disk(s);
    return Outcome::kNext;
}

// The identifying fields of an "LD:" record come before the array number
// that decides which layout they belong to, so they are held until then.
struct LayoutHeader {
    char state[sizeof(ArrayLayout::state)];
    char device_name[sizeof(ArrayLayout::device_name)];
    uint64_t id = 0;
    int32_t rt = 0;
    int32_t number = 0;
    bool id_given = false;
    bool rt_given = false;
    bool number_given = false;
};

// A header number is taken as the token reads; whether it converted
// decides where the layout goes.
template <auto Member, auto Given>
bool given_hex(const char* token, size_t length, void* record) {
    field_of<Given>(record) = read_config_hex(token, length, &field_of<Member>(record));
    return true;
}

template <auto Member, auto Given>
bool given_dec(const char* token, size_t length, void* record) {
    field_of<Given>(record) = read_config_decimal(token, length, &field_of<Member>(record));
    return true;
}

// A header number: its common form is read as a number field reads it, and
// is then given (the token readers convert every common form); anything
// else is read as the token reads (given_hex, given_dec).
template <typename Number, typename Token, auto Given>
struct GivenNumberField {
    static bool fast(Run* run, Reach reach, void* record) {
        if (!Number::fast(run, reach, record)) return false;
        field_of<Given>(record) = true;
        return true;
    }
    static bool full(Parser* p, void* record) { return Token::full(p, record); }
};

template <Tag T, auto Member, auto Given>
using GivenIdField = GivenNumberField<IdField<T, Member>, TokenField<T, given_hex<Member, Given>>, Given>;

template <Tag T, auto Member, auto Given>
using GivenDecField = GivenNumberField<DecField<T, Member>, TokenField<T, given_dec<Member, Given>>, Given>;

using LayoutHeaderFields =
    FieldRun<TextField<tag("ST:"), &LayoutHeader::state>,
             GivenIdField<tag("ID:"), &LayoutHeader::id, &LayoutHeader::id_given>,
             TextField<tag("NM:"), &LayoutHeader::device_name>, SkippedField<tag("OSN:")>,
             GivenDecField<tag("RT:"), &LayoutHeader::rt, &LayoutHeader::rt_given>,
             GivenDecField<tag("HD:"), &LayoutHeader::number, &LayoutHeader::number_given>>;

// The same number right after the previous "LD:" record is that array's
// destination layout. Before any "LD:" record there is no array to attach
// to, whatever the number. A number that does not convert never continues
// an array. Returns the layout's index in its array.
int place_layout(Parser* p, LayoutHeader* h) {
    ConfigSnapshot* s = p->snapshot;
    int index = 0;
    if (h->number_given && p->last_array != nullptr && h->number == p->previous_array_number) {
        index = 1;
    } else if (s->array_count < kMaxArrays) {
        p->last_array = &s->arrays[s->array_count];
        ++s->array_count;
    } else {
        // No room: read it through into the scratch array.
        p->last_array = &p->scratch_array;
    }
    ArrayLayout* l = &p->last_array->layouts[index];
    p->layout = l;
    if (!h->number_given) h->number = l->number;
    p->previous_array_number = h->number;

    store_text(l->state, h->state);
    if (h->id_given) l->id = h->id;
    if (h->rt_given) l->rt = h->rt;
    store_text(l->device_name, h->device_name);
    l->number = h->number;
    l->spare_count = 0;
    l->lock_count = 0;
    return index;
}

constexpr Tag kTaskStatusTag = tag("TST:");

// From "SI:" to "DP:". Whatever stands in the optional task status's place
// is dropped.
using LayoutBodyFields =
    FieldRun<SizeField<tag("SI:"), &ArrayLayout::size_sectors>, DecField<tag("1ST:"), &ArrayLayout::first_count>,
             DecField<tag("2ND:"), &ArrayLayout::second_count>, TextField<tag("CA:"), &ArrayLayout::cache>,
             TextField<tag("TY:"), &ArrayLayout::raid_type>, HexField<tag("GE:"), &ArrayLayout::ge>,
             TextField<tag("TPST:"), &ArrayLayout::task_state>, TextField<tag("TPSI:"), &ArrayLayout::task_substate>,
             FloatField<tag("TPC:"), &ArrayLayout::task_percent>, DecField<tag("TP:"), &ArrayLayout::task_priority>,
             TextField<tag("TTY:"), &ArrayLayout::task_type>,
             OptionalField<kTaskStatusTag, TextField<kTaskStatusTag, &ArrayLayout::task_status>,
                           text_value_of<&ArrayLayout::task_status>>,
             DecField<tag("DS:"), &ArrayLayout::distributed_spare>, DecField<tag("PRE:"), &ArrayLayout::pre>,
             HexField<tag("AT:"), &ArrayLayout::attributes>, DecField<tag("RC:"), &ArrayLayout::lock_count>,
             HexField<tag("CF:"), &ArrayLayout::copy_from_id>, HexField<tag("CT:"), &ArrayLayout::copy_to_id>,
             TextField<tag("DP:"), &ArrayLayout::display_name>>;

Outcome read_array_layout(Parser* p) {
    if (!record_number(p, 0, kMaxArrays - 1, "Invalid Logical Device Number: %d\n",
                       &p->array_record_number)) {
        return Outcome::kFail;
    }
    LayoutHeader header;
    if (!LayoutHeaderFields::read(p, &header)) return Outcome::kFail;
    const int index = place_layout(p, &header);
    ArrayLayout* l = p->layout;
    if (!LayoutBodyFields::read(p, l)) return Outcome::kFail;
    p->last_array->layout_count = index + 1;

    // Whatever follows opens the next record: its elements, its spares, or
    // (for an array without elements) the next disk or array.
    if (!next_at_record(p)) return Outcome::kEnd;
    return Outcome::kAgain;
}

using ElementFields = FieldRun<DecField<tag("RT:"), &ElementRecord::rt>,
                               DecField<tag("HD:"), &ElementRecord::disk_number>,
                               IdField<tag("ID:"), &ElementRecord::disk_id>,
                               HexField<tag("SO:"), &ElementRecord::start_offset>,
                               SizeField<tag("SS:"), &ElementRecord::size_sectors>,
                               HexField<tag("DO:"), &ElementRecord::disk_offset>,
                               HexField<tag("DS:"), &ElementRecord::ds>>;

Outcome read_element(Parser* p) {
    if (!record_number(p, 0, kMaxElements - 1, "Invalid Logical Element Number: %d\n",
                       &p->element_slot)) {
        return Outcome::kFail;
    }
    ElementRecord* e = &p->layout->elements[p->element_slot];
    if (!ElementFields::read(p, e)) return Outcome::kFail;

    if (!next_at_record(p)) {
        e->error[0] = '\0';
        return Outcome::kEnd;
    }
    if (is(p, "ER:")) {
        if (!expect_value(p)) return Outcome::kFail;
        store_text(e->error, p);
        return Outcome::kNext;
    }
    e->error[0] = '\0';
    return Outcome::kAgain;
}

using PathFields = FieldRun<SkippedField<tag("RT:")>,
                            SkippedField<tag("HD:")>,
                            SkippedField<tag("ID:")>>;

Outcome read_path(Parser* p) {
    if (!expect_value(p) || !PathFields::read(p, nullptr)) return Outcome::kFail;
    return Outcome::kNext;
}

using SpareFields = FieldRun<DecField<tag("RT:"), &SpareRecord::rt>,
                             DecField<tag("HD:"), &SpareRecord::disk_number>,
                             IdField<tag("ID:"), &SpareRecord::disk_id>>;

Outcome read_spare(Parser* p) {
    ArrayLayout* l = p->layout;
    // A layout holds at most kMaxSpares; further spares are read through
    // and dropped, and the count stays at the table's room.
    bool room = l->spare_count >= 0 && l->spare_count < kMaxSpares;
    SpareRecord* sp = room ? &l->spares[l->spare_count] : &p->scratch_spare;
    if (!expect_value(p) || !SpareFields::read(p, sp)) return Outcome::kFail;
    if (room) ++l->spare_count;
    return Outcome::kNext;
}

// Starts the record whose opening tag is in p->token. A token that opens
// no record allowed here is dropped.
[[gnu::always_inline]] inline Outcome open_record(Parser* p, Follow allowed, Follow* follow) {
    *follow = Follow::kAnyRecord;
    if (is(p, "PD:")) return read_disk(p, follow);
    if (is(p, "LD:")) return read_array_layout(p);
    if (is(p, "LE:")) return read_element(p);
    if (is(p, "SP:")) return read_spare(p);
    if (allowed == Follow::kDiskOrArray) return Outcome::kDropped;
    if (is(p, "BufferSize:")) return read_buffer_size(p);
    if (is(p, "CO:")) return read_controller_bus(p);
    if (is(p, "CD:")) return read_controller(p);
    if (is(p, "PA:")) return read_path(p);
    return Outcome::kDropped;
}

// The text ends at its first NUL, which no token passes: bounding it there
// keeps every read within the written text, and the rest of the buffer
// (mostly never touched) is not read at all.
const char* text_end(const char* text, size_t length) {
    const void* nul = memchr(text, '\0', length);
    return nul != nullptr ? static_cast<const char*>(nul) + 1 : text + length;
}

}  // namespace

bool next_config_view(ConfigCursor* cursor, const char** token, size_t* length) {
    return scan_token(cursor, token, length);
}

int next_config_token(ConfigCursor* cursor, char* token) {
    const char* start;
    size_t length;
    if (!next_config_view(cursor, &start, &length)) return 0;
    memcpy(token, start, length);
    token[length] = '\0';
    return 1;
}

namespace {

int parse(ConfigSnapshot* snapshot, const char* text, size_t length, bool in_full) {
    snapshot->controller_count = 0;
    snapshot->disk_count = 0;
    snapshot->array_count = 0;

    Parser p;
    p.snapshot = snapshot;
    p.cursor = ConfigCursor{text, text_end(text, length)};
    p.token = text;
    p.length = 0;
    p.previous_array_number = -1;
    p.disk_slot = 0;
    p.array_record_number = 0;
    p.element_slot = 0;
    p.last_array = nullptr;
    p.layout = &p.scratch_array.layouts[0];
    p.layout->number = 0;
    p.layout->spare_count = 0;
    p.common_form = in_full ? reach_of(text, text) : reach_of(text, p.cursor.end);

    bool have = next(&p);
    Follow allowed = Follow::kAnyRecord;
    // Set while skipping the rest of an abandoned disk record: only a disk,
    // array, element or spare record (or "Done:") ends the skip.
    bool skipping = false;
    for (;;) {
        if (!have || is(&p, "Done:")) return 1;
        Follow follow = Follow::kAnyRecord;
        switch (open_record(&p, allowed, &follow)) {
            case Outcome::kDropped:
                have = next(&p);
                if (!skipping) allowed = Follow::kAnyRecord;
                break;
            case Outcome::kNext:
                have = next_at_record(&p);
                allowed = Follow::kAnyRecord;
                skipping = false;
                break;
            case Outcome::kAbandoned:
                have = next(&p);
                allowed = Follow::kDiskOrArray;
                skipping = true;
                break;
            case Outcome::kAgain:
                allowed = follow;
                skipping = false;
                break;
            case Outcome::kEnd:
                return 1;
            case Outcome::kFail:
                return 0;
        }
    }
}

}  // namespace

int parse_config_text(ConfigSnapshot* snapshot, const char* text, size_t length) {
    return parse(snapshot, text, length, false);
}

int parse_config_text_in_full(ConfigSnapshot* snapshot, const char* text, size_t length) {
    return parse(snapshot, text, length, true);
}
