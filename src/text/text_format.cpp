/*
 * Passes its arguments through to vsnprintf and returns its result unchanged.
 */
#include "text/text_format.h"

#include <cstdarg>
#include <cstdio>

int qz_snprintf(char* text, size_t room, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(text, room, format, args);
    va_end(args);
    return n;
}
