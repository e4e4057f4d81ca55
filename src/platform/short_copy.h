// copy_short: memcpy under the name the configuration parser still calls.
#pragma once

#include <cstddef>
#include <cstring>

inline void copy_short(char* to, const char* from, size_t n) { memcpy(to, from, n); }
