// Appends to a log file that several processes may write at once.
#pragma once

#include <string>

namespace qzsim {

// Appends `text` to the file at `path` (created when missing) in one write,
// so that lines of different processes never interleave. False on failure.
bool append_whole_line(const char* path, const std::string& text);

}  // namespace qzsim
