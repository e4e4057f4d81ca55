/*
 * Copies the next token, found in place by next_config_view, into the caller's buffer and
 * NUL-terminates it.
 */
#include "model/config_tokens.h"

#include <cstring>

int next_config_token(ConfigCursor* cursor, char* token) {
    const char* start;
    size_t length;
    if (!next_config_view(cursor, &start, &length)) return 0;
    memcpy(token, start, length);
    token[length] = '\0';
    return 1;
}
