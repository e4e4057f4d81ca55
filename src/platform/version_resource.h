// Windows: the product version from the version resources of driver files,
// with the 32-bit file-system redirection switched off around the search.
#pragma once

#include <cstddef>

namespace winver {

// The largest version resource read; a larger one counts as none.
constexpr unsigned long kMaxVersionResource = 1ul << 20;

// Switches the Wow64 file-system redirection on (1) or off (0) through
// Wow64EnableWow64FsRedirection, looked up at run time in `module` (and the
// module released again). Returns 1 when the function was found and called,
// 0 where it doesn't exist.
int set_wow64_redirection(int enable, const char* module = "kernel32.dll");

// The product version of one file: 1 with it in `version`, else 0.
int read_product_version(const char* path, char* version, size_t room);

// The product version of the first file in search order matching
// `file_name` (a search pattern) in `directory`, at most 200 files looked
// at: 1 and the version, or 0 and "Unknown".
int file_product_version(const char* directory, const char* file_name, char* version,
                         size_t room);

}  // namespace winver
