#include <cstdio>
#include <cstring>

#include "follow/mail_config.h"
#include "platform/warning.h"

namespace {

constexpr size_t kLineRoom = 131;
constexpr size_t kWordRoom = kLineRoom + 1;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The next word of `line` (ends at its NUL) from `*at`. False when there
// is none.
bool next_word(const char* line, size_t* at, char (&word)[kWordRoom]) {
    size_t i = *at;
    while (line[i] != '\0' && is_space(line[i])) ++i;
    size_t n = 0;
    while (line[i] != '\0' && !is_space(line[i])) {
        if (n < kWordRoom - 1) word[n++] = line[i];
        ++i;
    }
    word[n] = '\0';
    *at = i;
    return n > 0;
}

// The field a key sets; null for a word that is no key.
char* field_of(const char* key, FollowState* state) {
    const struct {
        const char* key;
        char* field;
    } kKeys[] = {{"MAILADDR", state->mail_address},
                 {"MAILSERVER", state->mail_server},
                 {"PROGRAM", state->program},
                 {"FROMUSER", state->from_user}};
    for (const auto& k : kKeys)
        if (strcmp(key, k.key) == 0) return k.field;
    return nullptr;
}

// One line: "KEY value", further words ignored. A line that starts with
// "#" is a comment; an unknown key is named, as a misspelt one would
// otherwise turn a setting off without a word.
void apply_line(const char* line, int number, FollowState* state) {
    char key[kWordRoom];
    char value[kWordRoom];
    size_t at = 0;
    if (!next_word(line, &at, key) || key[0] == '#') return;
    char* field = field_of(key, state);
    if (field == nullptr) {
        qz_warn("qzadm.cfg line %d: unknown key <%s> ignored", number, key);
        return;
    }
    if (next_word(line, &at, value)) snprintf(field, kFollowTextRoom, "%s", value);
}

}  // namespace

void apply_mail_config_text(const char* text, size_t size, FollowState* state) {
    size_t at = 0;
    for (int number = 1; at < size; ++number) {
        // One line, up to its line feed; a NUL ends what is read of it.
        const char* begin = text + at;
        const char* feed = static_cast<const char*>(memchr(begin, '\n', size - at));
        size_t length = feed != nullptr ? static_cast<size_t>(feed - begin) : size - at;
        at += length + (feed != nullptr ? 1 : 0);
        if (length > 0 && begin[length - 1] == '\r') --length;
        if (length > kLineRoom) {
            // Never read in pieces: the tail of a long line is no setting.
            qz_warn("qzadm.cfg line %d is longer than %zu characters and is ignored", number,
                    kLineRoom);
            continue;
        }
        char line[kLineRoom + 1];
        memcpy(line, begin, length);
        line[length] = '\0';
        apply_line(line, number, state);
    }
}
