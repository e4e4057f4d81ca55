/*
 * Copies getcwd's path into the caller's buffer, refusing a path that doesn't fit with its
 * terminator rather than shortening it.
 */
#include <unistd.h>

#include <cstring>

#include "platform/process.h"

const char kDirectorySeparator = '/';

int current_directory(char* path, size_t room) {
    if (path == nullptr || room == 0) return 0;
    char found[4096];
    if (getcwd(found, sizeof found) == nullptr) {
        path[0] = '\0';
        return 0;
    }
    size_t n = strnlen(found, sizeof found);
    // room is at least 1 here; room 5 holds four characters, so "/home" fails.
    if (n > room - 1) {
        path[0] = '\0';  // cut, it would name another directory
        return 0;
    }
    memcpy(path, found, n);
    path[n] = '\0';
    return 1;
}
