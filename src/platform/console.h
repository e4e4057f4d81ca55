// The console: all of the system's text goes through qz_printf to standard
// output (tests may redirect it), and line input comes from standard input.
#pragma once

#include <cstddef>
#include <cstdio>

// Where qz_printf writes; stdout unless a test swaps it.
extern FILE* qz_out;

// The formats are those of C99 printf everywhere (mingw-w64 builds use its
// C99 printf, whose format check is gnu_printf).
#if defined(__MINGW32__)
#define QZ_PRINTF_FORMAT __attribute__((format(gnu_printf, 1, 2)))
#else
#define QZ_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#endif

int qz_printf(const char* format, ...) QZ_PRINTF_FORMAT;
// Prints with a format built at run time (option-table help lines).
int qz_printf_dynamic(const char* format, ...);

// Buffers standard output: by line on a terminal, so a person sees every
// line as it is printed; fully anywhere else (a pipe, a file), flushed
// where timing matters: before reading input, before every wait and
// program start of the host, and at exit.
void console_set_up_output();

// Sends what is buffered for standard output on its way.
void console_flush();

// Reads one line (at most room-1 characters, line ending kept as read)
// from standard input. Returns 0 at the end of the input.
int console_read_line(char* line, size_t room);
