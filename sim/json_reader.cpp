/*
 * Reads the plain subset of JSON described in json_reader.h into a Json document and declines
 * anything outside it, leaving that input to the general parser. document() reads one value and
 * allows only spaces after it. value() picks a reader by the first byte, and the object and list
 * readers call back into value() with a depth they check against max_depth_. Each closed object or
 * list records its size in last_sizes_ for the next one at its depth. Texts and escapes set
 * saw_control_, which read_plain_json reports once the whole document has been read.
 */
#include "sim/json_reader.h"

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace qzsim {

// last_sizes_ gets max_depth + 1 entries, one per depth from 1 to max_depth. With max_depth 0 or
// less, every object or list fails its depth check.
PlainJsonReader::PlainJsonReader(std::string_view text, int max_depth)
    : p_(text.data()),
      end_(text.data() + text.size()),
      max_depth_(max_depth),
      last_sizes_(static_cast<size_t>(max_depth > 0 ? max_depth : 0) + 1) {}

bool PlainJsonReader::document(Json* out) {
    // Only spaces may follow the value; "1 2" stops at '2' and is declined.
    if (!value(out, 0)) return false;
    skip_space();
    return p_ == end_;
}

// A '{' or '[' found here counts one deeper than `depth`, so a top-level object is at depth 1.
bool PlainJsonReader::value(Json* out, int depth) {
    skip_space();
    if (p_ == end_) return false;
    switch (*p_) {
        case '{':
            return object(out, depth + 1);
        case '[':
            return array(out, depth + 1);
        case '"':
            return text_value(out);
        case 't':
            return literal("true", true, out);
        case 'f':
            return literal("false", false, out);
        case 'n':
            return literal("null", nullptr, out);
        default:
            // Any other first byte goes to number(), which declines what is not a digit or '-'.
            return number(out);
    }
}

template <class T>
bool PlainJsonReader::literal(const char* word, T v, Json* out) {
    const size_t n = strlen(word);
    // The length test comes first, so memcmp never reads past the end.
    if (static_cast<size_t>(end_ - p_) < n || memcmp(p_, word, n) != 0) return false;
    p_ += n;
    *out = v;
    return true;
}

// Records of a list are alike, so an object or list gets room for as
// many fields or elements as the last one at its depth had: it rarely
// grows, and growing an object would copy every key (they are constant
// in the object's own list).
size_t PlainJsonReader::room_at(int depth) const {
    const size_t last = last_sizes_[static_cast<size_t>(depth)];
    return last > 0 ? last : 4;
}

bool PlainJsonReader::object(Json* out, int depth) {
    // This check comes before last_sizes_ is indexed by depth, which keeps the index within its
    // max_depth + 1 entries.
    if (depth > max_depth_) return false;
    ++p_;  // '{'
    *out = Json(Json::value_t::object);
    skip_space();
    if (at('}')) {
        ++p_;
        return true;
    }
    Json::object_t& fields = out->get_ref<Json::object_t&>();
    fields.reserve(room_at(depth));
    for (;;) {
        skip_space();
        std::string key;
        // Keys are read by text() as values are, so a control character in a key also sets
        // saw_control_.
        if (!at('"') || !text(&key)) return false;
        skip_space();
        if (!at(':')) return false;
        ++p_;
        // For a repeated key, field() returns the value already stored, and value() overwrites it
        // in its first place.
        if (!value(field(&fields, std::move(key)), depth)) return false;
        skip_space();
        if (at(',')) {
            ++p_;
            continue;
        }
        if (!at('}')) return false;
        ++p_;
        // Only a non-empty object records its size; an empty one returned above and leaves the
        // last size. Example: records of 6 fields each reserve 4 for the first, then 6 for every
        // later one.
        last_sizes_[static_cast<size_t>(depth)] = fields.size();
        return true;
    }
}

Json* PlainJsonReader::field(Json::object_t* fields, std::string key) {
    for (auto& f : *fields)
        if (f.first.size() == key.size() && f.first[0] == key[0] && f.first == key)
            return &f.second;
    fields->emplace_back(std::move(key), Json());
    return &fields->back().second;
}

bool PlainJsonReader::array(Json* out, int depth) {
    if (depth > max_depth_) return false;
    ++p_;  // '['
    *out = Json(Json::value_t::array);
    skip_space();
    if (at(']')) {
        ++p_;
        return true;
    }
    Json::array_t& elements = out->get_ref<Json::array_t&>();
    elements.reserve(room_at(depth));
    for (;;) {
        // The element is made first and read in place; on failure the document is discarded
        // anyway.
        elements.emplace_back();
        if (!value(&elements.back(), depth)) return false;
        skip_space();
        if (at(',')) {
            ++p_;
            continue;
        }
        if (!at(']')) return false;
        ++p_;
        last_sizes_[static_cast<size_t>(depth)] = elements.size();
        return true;
    }
}

bool PlainJsonReader::text_value(Json* out) {
    std::string s;
    if (!text(&s)) return false;
    *out = std::move(s);
    return true;
}

// A quoted text, copied in runs between escapes. Plain characters
// (printable ASCII but quote and backslash) are passed over by
// skip_plain; every other byte is looked at in turn.
bool PlainJsonReader::text(std::string* s) {
    ++p_;  // '"'
    const char* run = p_;
    skip_plain();
    // Fast path for a text without escapes: one string of its exact length.
    if (p_ < end_ && *p_ == '"') {  // most texts: one run, made at its length
        *s = std::string(run, p_);
        ++p_;
        return true;
    }
    while (p_ < end_) {
        skip_plain();
        // skip_plain stops at the NUL after the text, so reaching the end means the text was never
        // closed.
        if (p_ == end_) break;
        const unsigned char c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            s->append(run, p_);
            ++p_;
            return true;
        }
        // Raw bytes below 0x20 are invalid JSON, and bytes of 0x80 or above lie outside the
        // subset. 0x7f is accepted but marked.
        if (c < 0x20 || c >= 0x80) return false;
        if (c == 0x7f) saw_control_ = true;
        if (c == '\\') {
            s->append(run, p_);
            if (!escape(s)) return false;
            run = p_;
            continue;
        }
        // Steps over the 0x7f byte that stopped skip_plain.
        ++p_;
    }
    return false;
}

bool PlainJsonReader::escape(std::string* s) {
    ++p_;  // '\'
    if (p_ == end_) return false;
    char c;
    switch (*p_) {
        case '"': c = '"'; break;
        case '\\': c = '\\'; break;
        case '/': c = '/'; break;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        default: return false;  // \u and the invalid ones
    }
    // \b, \f, \n, \r and \t all give bytes below 0x20.
    if (static_cast<unsigned char>(c) < 0x20) saw_control_ = true;
    s->push_back(c);
    ++p_;
    return true;
}

void PlainJsonReader::skip_digits() {
    while (p_ < end_ && is_digit(*p_)) ++p_;
}

// A number as JSON writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool PlainJsonReader::number(Json* out) {
    const char* start = p_;
    const bool negative = at('-');
    if (negative) ++p_;
    const char* digits = p_;
    if (p_ == end_ || !is_digit(*p_)) return false;
    if (*p_ == '0')
        ++p_;  // a leading zero stands alone; "01" fails at the next token
    else
        skip_digits();
    const size_t whole_digits = static_cast<size_t>(p_ - digits);
    bool decimal = false;
    if (at('.')) {
        decimal = true;
        ++p_;
        if (p_ == end_ || !is_digit(*p_)) return false;
        skip_digits();
    }
    if (at('e') || at('E')) {
        decimal = true;
        ++p_;
        if (at('+') || at('-')) ++p_;
        if (p_ == end_ || !is_digit(*p_)) return false;
        skip_digits();
    }
    if (decimal) return decimal_number(start, out);
    // With at most 18 digits, v stays below 10^18, so the negation below cannot overflow int64_t.
    if (whole_digits > kMaxWholeDigits) return false;
    uint64_t v = 0;
    for (const char* d = digits; d < p_; ++d) v = v * 10 + static_cast<uint64_t>(*d - '0');
    // A negative number is stored as signed and any other as unsigned, matching the general
    // parser.
    if (negative)
        *out = -static_cast<int64_t>(v);
    else
        *out = v;
    return true;
}

bool PlainJsonReader::decimal_number(const char* start, Json* out) {
    const lconv* conventions = localeconv();
    // strtod follows the C locale; under a ',' separator it would read "1.5" as 1.
    if (conventions == nullptr || strcmp(conventions->decimal_point, ".") != 0) return false;
    const std::string token(start, p_);
    const double v = strtod(token.c_str(), nullptr);
    // An exponent past the double range, such as 1e400, gives infinity and is declined.
    if (!std::isfinite(v)) return false;  // the general parser refuses these
    *out = v;
    return true;
}


bool read_plain_json(std::string_view text, int max_depth, Json* out) {
    // The control flag is read into a local and dropped.
    bool control_free = false;
    return read_plain_json(text, max_depth, out, &control_free);
}

bool read_plain_json(std::string_view text, int max_depth, Json* out, bool* control_free) {
    PlainJsonReader reader(text, max_depth);
    if (!reader.document(out)) return false;
    *control_free = !reader.saw_control();
    return true;
}

}  // namespace qzsim
