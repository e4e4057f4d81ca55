#include "platform/warning.h"

#include <cstdarg>

FILE* qz_err = stderr;

void qz_warn_line(const char* line) {
    console_flush();
    fprintf(qz_err, "%s\n", line);
    fflush(qz_err);
}

void qz_warn(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    qz_warn_line(line);
}
