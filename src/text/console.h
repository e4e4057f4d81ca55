// The console: all of the tool's text goes through qz_printf to standard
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

// Prints as printf does, with one rule: what the conversions write is
// shown printable, each control character as "?" (text/control_chars.h).
// A text from a controller, a file or the command line thus reaches the
// screen only through a conversion and never steers the terminal, while
// the format's own line ends, tabs and returns print as written.
int qz_printf(const char* format, ...) QZ_PRINTF_FORMAT;
// Prints with a format built at run time (option-table help lines).
int qz_printf_dynamic(const char* format, ...);

// Prints one of the tool's own texts as it stands, line ends and all (help
// texts, messages of several lines); never a text from outside the tool.
int qz_print_text(const char* text);

// Prints a text of several lines that came from outside the tool (a
// controller's statistics, a library's load error): each line shown
// printable as by qz_printf, its line end kept.
int qz_print_lines(const char* text);

// Sends what is buffered for standard output on its way.
void console_flush();

// Reads one line (at most room-1 characters, line ending kept as read)
// from standard input. Returns 0 at the end of the input.
int console_read_line(char* line, size_t room);
