#include <cstdio>
#include <cstring>

#include "follow/mail_config.h"

namespace {

constexpr size_t kPieceRoom = 131;
constexpr size_t kWordRoom = kPieceRoom + 1;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The next word of `piece` (ends at its NUL) from `*at`, at most 131
// characters. False when there is none.
bool next_word(const char* piece, size_t* at, char (&word)[kWordRoom]) {
    size_t i = *at;
    while (piece[i] != '\0' && is_space(piece[i])) ++i;
    size_t n = 0;
    while (piece[i] != '\0' && !is_space(piece[i])) {
        if (n < kWordRoom - 1) word[n++] = piece[i];
        ++i;
    }
    word[n] = '\0';
    *at = i;
    return n > 0;
}

void apply_setting(const char* key, const char* value, FollowState* state) {
    char* field = nullptr;
    if (strcmp(key, "MAILADDR") == 0) field = state->mail_address;
    if (strcmp(key, "MAILSERVER") == 0) field = state->mail_server;
    if (strcmp(key, "PROGRAM") == 0) field = state->program;
    if (strcmp(key, "FROMUSER") == 0) field = state->from_user;
    if (field != nullptr) snprintf(field, kFollowTextRoom, "%s", value);
}

void apply_piece(const char* piece, FollowState* state) {
    char key[kWordRoom];
    char value[kWordRoom];
    size_t at = 0;
    if (next_word(piece, &at, key) && next_word(piece, &at, value))
        apply_setting(key, value, state);
}

}  // namespace

void apply_mail_config_text(const char* text, size_t size, FollowState* state) {
    size_t at = 0;
    while (at < size) {
        // One piece: up to and with the line feed, at most 131 characters.
        char piece[kPieceRoom + 1];
        size_t n = 0;
        while (at < size && n < kPieceRoom) {
            char c = text[at++];
            piece[n++] = c;
            if (c == '\n') break;
        }
        piece[n] = '\0';
        apply_piece(piece, state);
    }
}

