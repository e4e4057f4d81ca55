// A quick reader for the JSON that scenario files are made of.
//
// Every library call of a new process starts by parsing the scenario, and
// the general JSON parser spends most of that time copying every character
// of every text twice. Scenario files are plain: ASCII texts with the short
// escapes, whole numbers and a few decimal ones. This reader builds the
// same document from such a text several times faster, and declines
// everything else, so the general parser still decides every other input
// and words every syntax error.
#pragma once

#include <cstddef>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>  // every x86-64 processor has it: 16 bytes per test
#endif

#include "sim/scenario.h"

namespace qzsim {

// True with `*out` holding exactly what Json::parse(text) gives: the same
// values of the same types (whole numbers unsigned unless negative), keys
// in the same order, a repeated key keeping its first place and its last
// value. False, with `*out` unspecified, when the text is not valid JSON or
// holds anything beyond the plain subset: a byte of 0x80 or above, a \u
// escape, a whole number of more than 18 digits, a decimal number while
// the C library reads decimals with another separator than '.', or lists
// and objects nested more than `max_depth` deep.
bool read_plain_json(std::string_view text, int max_depth, Json* out);

// The same, also telling whether every text and key of the document is
// free of control characters (bytes below 0x20, and 0x7f), written as they
// are or as escapes: then `*control_free` is true. It errs on the safe
// side only: a value that a repeated key replaced still counts.
bool read_plain_json(std::string_view text, int max_depth, Json* out, bool* control_free);

// The reader itself, for readers that know the shape of their document
// and read parts of it straight into records of their own (see
// model_reader.h): they walk the structure with the pieces below and hand
// every other value to value(). Each piece returns false where the whole
// reader would decline the text.
class PlainJsonReader {
public:
    // `text` is followed by a NUL, as a std::string is (see at()).
    PlainJsonReader(std::string_view text, int max_depth);

    // The whole text as one value, nothing but spaces after it.
    bool document(Json* out);
    // Whether a text or key read so far held a control character.
    bool saw_control() const { return saw_control_; }
    void set_saw_control(bool saw) { saw_control_ = saw; }
    int max_depth() const { return max_depth_; }

    // Passes over spaces; then whether `c` is next, passed over when it is.
    bool take(char c) {
        skip_space();
        if (!at(c)) return false;
        ++p_;
        return true;
    }
    // After spaces: whether `c` is next (not passed over).
    bool next_is(char c) {
        skip_space();
        return at(c);
    }
    bool at_end() {
        skip_space();
        return p_ == end_;
    }
    // A value of any kind; lists and objects in it count from `depth`
    // (the depth of the list or object that holds it).
    bool value(Json* out, int depth);
    // A whole number without fraction or exponent, of at most 18 digits,
    // after spaces: `*out` holds it. False (nothing passed over but
    // spaces) for any other value, which value() then reads.
    bool plain_whole(int64_t* out);
    // A quoted text without escapes, after spaces: `*out` views it in the
    // text read. False (nothing passed over but spaces) for any other, and
    // for one that holds `kRefused` (a reader of texts that can't carry a
    // character finds it on the way).
    template <char kRefused = '"'>
    bool plain_text(std::string_view* out);
    // After spaces: whether the quoted key `key` (plain bytes, not empty)
    // is next, passed over when it is. False (nothing passed over but
    // spaces) for anything else.
    bool take_key(std::string_view key) {
        skip_space();
        const size_t n = key.size();
        if (static_cast<size_t>(end_ - p_) < n + 2 || *p_ != '"' || p_[n + 1] != '"' ||
            !same_key(std::string_view(p_ + 1, n), key))
            return false;
        p_ += n + 2;
        return true;
    }
    // A key as take_key looks for it: the quoted key as two words, the
    // first byte lowest, and which of their bytes it covers. A key too long
    // for them (more than 14 bytes) has `size` 0 and is compared as text.
    // Made with `colon`, a key short enough (13 bytes at most) takes the
    // ':' right after it as well, and says so in `colon`.
    struct QuotedKey {
        std::string_view key;
        uint64_t word[2] = {0, 0};
        uint64_t mask[2] = {0, 0};
        size_t size = 0;  // with the quotes (and the colon)
        bool colon = false;
        constexpr QuotedKey() = default;
        constexpr explicit QuotedKey(std::string_view k, bool with_colon = false) : key(k) {
            if (k.empty() || k.size() + 2 > 16) return;
            colon = with_colon && k.size() + 3 <= 16;
            size = k.size() + (colon ? 3 : 2);
            for (size_t i = 0; i < size; ++i) {
                const char c = i == 0 || i == k.size() + 1 ? '"' : i == k.size() + 2 ? ':' : k[i - 1];
                word[i / 8] |= uint64_t{static_cast<unsigned char>(c)} << (8 * (i % 8));
                mask[i / 8] |= uint64_t{0xFF} << (8 * (i % 8));
            }
        }
    };
    // take_key(k.key), with one compare of two words where the text has
    // room for them: most keys of a record come where they were expected.
    [[gnu::always_inline]] bool take_key(const QuotedKey& k) {
        if constexpr (std::endian::native == std::endian::little) {
            if (*p_ == ' ') ++p_;  // the space after a comma, as most texts have it
            skip_space();
            if (k.size != 0 && end_ - p_ >= 16) {
                uint64_t w0, w1;
                memcpy(&w0, p_, 8);
                memcpy(&w1, p_ + 8, 8);
                if ((((w0 ^ k.word[0]) & k.mask[0]) | ((w1 ^ k.word[1]) & k.mask[1])) != 0)
                    return false;
                p_ += k.size;
                if (k.colon && *p_ == ' ') ++p_;  // the space after a colon, as most texts have it
                return true;
            }
        }
        return take_key(k.key);
    }
    // Whether two keys are the same. Keys are short: up to 16 bytes they
    // are compared as two words that may overlap, within the keys, for
    // less than a call to memcmp.
    static bool same_key(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        if (a.size() >= 8 && a.size() <= 16) return same_ends<uint64_t>(a, b);
        if (a.size() >= 4 && a.size() < 8) return same_ends<uint32_t>(a, b);
        return a == b;
    }
    // The value of `key` among an object's fields read so far. A repeated
    // key: the general parser keeps the first place and overwrites the
    // value, as reading into the field found does.
    static Json* field(Json::object_t* fields, std::string key);

private:
    // A NUL follows the text's last byte. The scans
    // stop at it (no token starts with a NUL, and `c` is never one) without
    // testing for the end; a NUL within the text stops them the same way,
    // and the reader then declines the text.
    bool at(char c) const { return *p_ == c; }
    // Most tokens follow no space or one: one test tells a token apart.
    [[gnu::always_inline]] void skip_space() {
        while (static_cast<unsigned char>(*p_) <= ' ' &&
               (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }
    // Printable ASCII but the quote and the backslash.
    static bool is_plain(char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f &&
               c != '"' && c != '\\';
    }
    template <class Word>
    static bool same_ends(std::string_view a, std::string_view b) {
        Word a0, a1, b0, b1;
        const size_t last = a.size() - sizeof(Word);
        memcpy(&a0, a.data(), sizeof(Word));
        memcpy(&b0, b.data(), sizeof(Word));
        memcpy(&a1, a.data() + last, sizeof(Word));
        memcpy(&b1, b.data() + last, sizeof(Word));
        return a0 == b0 && a1 == b1;
    }
    template <class T>
    bool literal(const char* word, T v, Json* out);
    size_t room_at(int depth) const;
    bool object(Json* out, int depth);
    bool array(Json* out, int depth);
    bool text_value(Json* out);
    template <char kRefused = '"'>
    void skip_plain();
    template <char kRefused = '"'>
    static uint64_t run_ends(uint64_t w);
    template <char kRefused = '"'>
    bool skip_plain_blocks();
    template <char kRefused = '"'>
    bool skip_short_plain();
#if defined(__SSE2__)
    template <char kRefused = '"'>
    static unsigned block_ends(const char* at);
#endif
    static constexpr size_t kMaxWholeDigits = 18;  // below 10^18: fits either 64-bit type
    const char* eight_digits(const char* q, uint64_t* v) const;
    bool text(std::string* s);
    bool escape(std::string* s);
    void skip_digits();
    bool number(Json* out);
    bool decimal_number(const char* start, Json* out);

    const char* p_;
    const char* end_;
    int max_depth_;
    std::vector<size_t> last_sizes_;  // by depth: the size of the last object or list there
    bool saw_control_ = false;  // a text or key holds a byte below 0x20 or 0x7f
};

// The scans that the quick reads of a scenario make for every key and
// value, here so that they are compiled into their callers.

[[gnu::always_inline]] inline bool PlainJsonReader::plain_whole(int64_t* out) {
    skip_space();
    const char* q = p_;
    const bool negative = *q == '-';
    if (negative) ++q;
    const char* digits = q;
    uint64_t v = 0;  // wraps only past kMaxWholeDigits, which is declined
    if (*q == '0') {
        ++q;  // a leading zero stands alone
        if (is_digit(*q)) return false;
    } else {
        q = eight_digits(q, &v);
        for (; is_digit(*q); ++q) v = v * 10 + static_cast<uint64_t>(*q - '0');
    }
    // From 1 to kMaxWholeDigits digits (no digit follows them here), and
    // neither a fraction nor an exponent ('E' | 0x20 is 'e').
    const size_t count = static_cast<size_t>(q - digits);
    if (count - 1 >= kMaxWholeDigits || *q == '.' || (*q | 0x20) == 'e') return false;
    *out = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    p_ = q;
    return true;
}

// Sizes and times, most numbers of a scenario, have nine digits or more:
// when the text has eight digits at `q`, they are read as one word (the
// first digit in its lowest byte), in pairs, fours and the eight. `*v` is
// then their value; else `q` stays and `*v` too.
inline const char* PlainJsonReader::eight_digits(const char* q, uint64_t* v) const {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        uint64_t w;
        if (end_ - q < 8) return q;
        memcpy(&w, q, 8);
        // Every byte a digit: its high half is 3 before and after adding 6.
        if (((w & (kOnes * 0xF0)) | (((w + kOnes * 0x06) & (kOnes * 0xF0)) >> 4)) != kOnes * 0x33)
            return q;
        w -= kOnes * '0';
        w = w * 10 + (w >> 8);
        constexpr uint64_t kPairs = 0x000000FF000000FFull;
        *v = ((w & kPairs) * (100 + (1000000ull << 32)) +
              ((w >> 16) & kPairs) * (1 + (10000ull << 32))) >>
             32;
        return q + 8;
    }
    return q;
}

template <char kRefused>
inline bool PlainJsonReader::plain_text(std::string_view* out) {
    skip_space();
    if (!at('"')) return false;
    const char* start = p_ + 1;
    p_ = start;
    if (!skip_short_plain<kRefused>()) skip_plain<kRefused>();
    if (!at('"')) {
        p_ = start - 1;
        return false;
    }
    *out = std::string_view(start, static_cast<size_t>(p_ - start));
    ++p_;
    return true;
}

// Passes over plain bytes, eight at a time where a word's first byte
// is its lowest (the lowest mark of run_ends is then the first byte
// that ends the run), the rest one at a time. `kRefused` ends it too.
template <char kRefused>
inline void PlainJsonReader::skip_plain() {
    if (skip_plain_blocks<kRefused>()) return;
    if constexpr (std::endian::native == std::endian::little) {
        while (end_ - p_ >= 8) {
            uint64_t word;
            memcpy(&word, p_, 8);
            const uint64_t ends = run_ends<kRefused>(word);
            if (ends != 0) {
                p_ += std::countr_zero(ends) / 8;
                return;
            }
            p_ += 8;
        }
    }
    while (is_plain(*p_) && *p_ != kRefused) ++p_;
}

// Passes over plain bytes sixteen at a time where the processor tests
// them so (the long texts of a scenario, the configuration strings, are
// most of its bytes); true when it stopped on the byte that ends the run,
// false with fewer than sixteen bytes left to look at. A signed compare
// with the space finds the bytes below it and those of 0x80 or above.
template <char kRefused>
inline bool PlainJsonReader::skip_plain_blocks() {
#if defined(__SSE2__)
    while (end_ - p_ >= 16) {
        const unsigned mask = block_ends<kRefused>(p_);
        if (mask != 0) {
            p_ += std::countr_zero(mask);
            return true;
        }
        p_ += 16;
    }
#endif
    return false;
}

#if defined(__SSE2__)
// The bytes of the sixteen at `at` that end a run of plain bytes, one bit
// each, the first byte lowest.
template <char kRefused>
inline unsigned PlainJsonReader::block_ends(const char* at) {
    auto equal = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i ends = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(' ')), equal(v, 0x7f));
    ends = _mm_or_si128(ends, _mm_or_si128(equal(v, '"'), equal(v, '\\')));
    if constexpr (kRefused != '"') ends = _mm_or_si128(ends, equal(v, kRefused));
    return static_cast<unsigned>(_mm_movemask_epi8(ends));
}
#endif

// Most texts of a scenario end within sixteen bytes: passes over them
// with one test here, true when it did; false with `p_` where it was.
template <char kRefused>
[[gnu::always_inline]] inline bool PlainJsonReader::skip_short_plain() {
#if defined(__SSE2__)
    if (end_ - p_ >= 16) {
        const unsigned mask = block_ends<kRefused>(p_);
        if (mask != 0) {
            p_ += std::countr_zero(mask);
            return true;
        }
    }
#endif
    return false;
}

// Marks (0x80) the bytes of `w` that are not plain: 0x7f or above,
// below 0x20, '"' and '\\' (and `kRefused`), by the usual tests on all
// eight bytes at once for a byte above a bound, below one, and zero
// (after an xor with the byte looked for). A carry or borrow only leaves
// a marked byte, so a mark may also fall on a plain byte above a marked
// one, never below: the lowest mark is exact.
template <char kRefused>
inline uint64_t PlainJsonReader::run_ends(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    auto zero = [w](char c) {
        const uint64_t v = w ^ (kOnes * static_cast<unsigned char>(c));
        return (v - kOnes) & ~v;
    };
    const uint64_t from_0x7f = (w + kOnes) | w;
    const uint64_t below_space = (w - kOnes * 0x20) & ~w;
    uint64_t ends = from_0x7f | below_space | zero('"') | zero('\\');
    if constexpr (kRefused != '"') ends |= zero(kRefused);
    return ends & kHigh;
}

}  // namespace qzsim
