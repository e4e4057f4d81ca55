// The tokens of the core configuration string.
//
// Tokens are separated by blanks and line breaks. A token that starts with
// a caret runs to the next caret, blanks and line breaks included; a
// leading brace is dropped. The text ends at its first NUL or at its
// bound, whichever comes first.
#pragma once

#include <cstddef>

// Characters of a token that are kept; the rest of a longer one is read
// through and dropped.
constexpr size_t kMaxTokenLength = 119;

// Cursor over a configuration text. `end` bounds the text: the scan stops
// at the first NUL or at `end`, whichever comes first.
struct ConfigCursor {
    const char* pos;
    const char* end;
};

// The characters that end a token, one table per kind of token: a plain
// one ends at a separator or the NUL, an enclosed one at its closing caret
// or the NUL.
struct ConfigTokenStops {
    bool separator[256] = {};
    bool plain[256] = {};
    bool enclosed[256] = {};
    constexpr ConfigTokenStops() {
        for (const char* c = " \r\n"; *c != '\0'; ++c)
            separator[static_cast<unsigned char>(*c)] = plain[static_cast<unsigned char>(*c)] = true;
        plain[0] = true;
        enclosed[0] = enclosed[static_cast<unsigned char>('^')] = true;
    }
    static bool in(const bool* table, char c) { return table[static_cast<unsigned char>(c)]; }
};
inline constexpr ConfigTokenStops kConfigTokenStops;

// The next token in place: its first character and its length (at most
// kMaxTokenLength). False at the end of the text. Inline: the parser
// takes every token through it.
inline bool next_config_view(ConfigCursor* cursor, const char** token, size_t* length) {
    const ConfigTokenStops& stops = kConfigTokenStops;
    const char* pos = cursor->pos;
    const char* const end = cursor->end;
    while (pos < end && stops.in(stops.separator, *pos)) ++pos;
    if (pos == end || *pos == '\0') {
        cursor->pos = pos;
        return false;
    }
    const bool enclosed = *pos == '^';
    if (enclosed || *pos == '{') ++pos;
    const char* const start = pos;
    const bool* const ends = enclosed ? stops.enclosed : stops.plain;
    while (pos < end && !stops.in(ends, *pos)) ++pos;
    const size_t found = static_cast<size_t>(pos - start);
    *token = start;
    *length = found < kMaxTokenLength ? found : kMaxTokenLength;
    if (enclosed && pos < end && *pos == '^') ++pos;  // the closing caret
    cursor->pos = pos;
    return true;
}

// The same token copied into `token` (room kMaxTokenLength + 1) and
// NUL-terminated. Returns 1 when a token was read (possibly empty), 0 at
// the end of the text.
int next_config_token(ConfigCursor* cursor, char* token);
