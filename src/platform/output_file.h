// Writing a whole file so that a reader sees either the old file or the
// new one, never a part: a temporary file in the same directory, written,
// flushed to the disk, given its mode and renamed over the target.
#pragma once

#include <cstddef>
#include <string>

// Writes `size` bytes of `data` as `directory`/`name` with mode `mode`.
// Returns 1; or 0 with the reason (naming the file) in `error`, and no
// temporary file left behind.
int write_file_atomically(const char* directory, const char* name, const char* data, size_t size,
                          unsigned mode, std::string* error);
