/*
 * Copies the path from GetCurrentDirectoryA into the caller's buffer, refusing a path too long for
 * either buffer.
 */
#include <windows.h>

#include <cstdio>

#include "platform/process.h"

const char kDirectorySeparator = '\\';

int current_directory(char* path, size_t room) {
    if (path == nullptr || room == 0) return 0;
    char found[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryA(sizeof found, found);
    // On success n leaves out the terminator; when the buffer is too small it is the size needed,
    // so n at or above sizeof found means the path did not fit.
    if (n == 0 || n >= sizeof found) {
        path[0] = '\0';
        return 0;
    }
    if (n >= room) {
        path[0] = '\0';  // cut, it would name another directory
        return 0;
    }
    snprintf(path, room, "%s", found);
    return 1;
}
