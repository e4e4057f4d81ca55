// Facts of the running process that commands need beyond the host table.
#pragma once

#include <cstddef>

// What joins a directory and a name in a path: '/' on POSIX hosts, '\\' on
// Windows.
extern const char kDirectorySeparator;

// The current directory: 1 with the path in `path` (cut to the room), or 0.
int current_directory(char* path, size_t room);
