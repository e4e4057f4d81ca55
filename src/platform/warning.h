// Lines for the administrator beside the tool's own output: what went
// wrong outside the controller (a program that didn't start, a mail
// server's refusal, a file that can't be read). They go to standard error,
// after what standard output holds so far, so a journal shows them in
// order.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "text/console.h"

// Where qz_warn writes; stderr unless a test swaps it.
extern FILE* qz_err;

void qz_warn(const char* format, ...) QZ_PRINTF_FORMAT;
void qz_warn_line(const char* line);
// Formats the line into `line` (cut at `room`) and writes it.
void qz_vwarn(char* line, size_t room, const char* format, va_list args);

// The same line, also in the host's system log with error priority
// (alert.cpp).
void qz_alert(const char* format, ...) QZ_PRINTF_FORMAT;
