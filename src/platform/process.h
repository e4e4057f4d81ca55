// Facts of the running process that commands need beyond the host table.
#pragma once

#include <cstddef>

// What joins a directory and a name in a path: '/' on POSIX hosts, '\\' on
// Windows.
extern const char kDirectorySeparator;

// The current directory: 1 with the path in `path`, or 0 (and an empty
// path) when it can't be found or doesn't fit the room.
int current_directory(char* path, size_t room);
