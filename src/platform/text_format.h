// A printf formatter for the conversions the tool's listings use, at a
// fraction of the C library's cost per byte. The formats stay printf
// formats (the compiler checks them), and the text is byte for byte what
// vsnprintf makes of them.
//
// Handled here: %d %i %u %x %X %c %s %%, the flags '-' and '0', a width
// (digits or '*'), a precision for %s, and the length modifiers hh h l ll
// j z t. Any other conversion, flag or modifier in a format (%f, %p, '+',
// '#', a precision on an integer, a null string, ...) hands the whole
// format to vsnprintf, so a format is never part one and part the other.
//
// A format is read once into a plan of literal runs and fields, kept by
// the format's address (and checked against a copy of its text), so a
// line of a format seen before costs only its fields.
#pragma once

#include <cstdarg>
#include <cstddef>

#if defined(__MINGW32__)
#define QZ_SNPRINTF_FORMAT __attribute__((format(gnu_printf, 3, 4)))
#else
#define QZ_SNPRINTF_FORMAT __attribute__((format(printf, 3, 4)))
#endif

// As vsnprintf: writes at most room - 1 characters and a NUL (nothing when
// room is 0) and returns the length of the whole text, or -1 when it
// can't be formatted.
int qz_vsnprintf(char* text, size_t room, const char* format, va_list args);

// The text alone, without a NUL, when it fits in `room` and this formatter
// does every conversion of the format: returns its length, else -1 (and
// the caller hands the format to the C library). The characters of the
// room past the text may be overwritten (a stream buffer's free part, a
// scratch line), as may the whole room when it returns -1.
int qz_format_line(char* text, size_t room, const char* format, va_list args);

// As snprintf.
int qz_snprintf(char* text, size_t room, const char* format, ...) QZ_SNPRINTF_FORMAT;
