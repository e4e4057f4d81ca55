// Texts formatted into a buffer: the C library's snprintf, with its format
// checked by the compiler as C99 printf's everywhere (mingw-w64 builds use
// its C99 printf, whose check is gnu_printf).
#pragma once

#include <cstddef>

#if defined(__MINGW32__)
#define QZ_SNPRINTF_FORMAT __attribute__((format(gnu_printf, 3, 4)))
#else
#define QZ_SNPRINTF_FORMAT __attribute__((format(printf, 3, 4)))
#endif

// As snprintf: writes at most room - 1 characters and a NUL (nothing when
// room is 0) and returns the length of the whole text, or -1 when it
// can't be formatted.
int qz_snprintf(char* text, size_t room, const char* format, ...) QZ_SNPRINTF_FORMAT;
