// The console: all of the system's text goes through qz_printf to standard
// output (tests may redirect it), and line input comes from standard input.
#pragma once

#include <cstddef>
#include <cstdio>

// Where qz_printf writes; stdout unless a test swaps it.
extern FILE* qz_out;

int qz_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints with a format built at run time (option-table help lines).
int qz_printf_dynamic(const char* format, ...);

// Reads one line (at most room-1 characters, line ending kept as read)
// from standard input. Returns 0 at the end of the input.
int console_read_line(char* line, size_t room);
