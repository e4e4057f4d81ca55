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
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
bool read_plain_json(const std::string& text, int max_depth, Json* out);

// The same, also telling whether every text and key of the document is
// free of control characters (bytes below 0x20, and 0x7f), written as they
// are or as escapes: then `*control_free` is true. It errs on the safe
// side only: a value that a repeated key replaced still counts.
bool read_plain_json(const std::string& text, int max_depth, Json* out, bool* control_free);

// The reader itself, for readers that know the shape of their document
// and read parts of it straight into records of their own (see
// model_reader.h): they walk the structure with the pieces below and hand
// every other value to value(). Each piece returns false where the whole
// reader would decline the text.
class PlainJsonReader {
public:
    PlainJsonReader(const std::string& text, int max_depth);

    // The whole text as one value, nothing but spaces after it.
    bool document(Json* out);
    // Whether a text or key read so far held a control character.
    bool saw_control() const { return saw_control_; }
    void set_saw_control(bool saw) { saw_control_ = saw; }
    int max_depth() const { return max_depth_; }

    // Passes over spaces; then whether `c` is next, passed over when it is.
    bool take(char c) {
        skip_space();
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }
    // After spaces: whether `c` is next (not passed over).
    bool next_is(char c) {
        skip_space();
        return p_ < end_ && *p_ == c;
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
    // text read. False (nothing passed over but spaces) for any other.
    bool plain_text(std::string_view* out);
    // The value of `key` among an object's fields read so far. A repeated
    // key: the general parser keeps the first place and overwrites the
    // value, as reading into the field found does.
    static Json* field(Json::object_t* fields, std::string key);

private:
    bool at(char c) const { return p_ < end_ && *p_ == c; }
    // Most tokens follow no space or one: one test tells a token apart.
    void skip_space() {
        while (p_ < end_ && static_cast<unsigned char>(*p_) <= ' ' &&
               (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }
    template <class T>
    bool literal(const char* word, T v, Json* out);
    size_t room_at(int depth) const;
    bool object(Json* out, int depth);
    bool array(Json* out, int depth);
    bool text_value(Json* out);
    void skip_plain();
    static uint64_t run_ends(uint64_t w);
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

}  // namespace qzsim
