/*
 * Writes warning lines to qz_err, each flushed straight away after the console's pending output.
 */
#include "platform/warning.h"

#include <cstdarg>

FILE* qz_err = stderr;

void qz_warn_line(const char* line) {
    // Pending standard output goes first, keeping both streams in order.
    console_flush();
    fprintf(qz_err, "%s\n", line);
    fflush(qz_err);
}

void qz_vwarn(char* line, size_t room, const char* format, va_list args) {
    vsnprintf(line, room, format, args);
    qz_warn_line(line);
}

void qz_warn(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    qz_vwarn(line, sizeof line, format, args);
    va_end(args);
}
