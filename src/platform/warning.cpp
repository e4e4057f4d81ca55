#include "platform/warning.h"

#include <cstdarg>

#include "platform/host.h"

FILE* qz_err = stderr;

namespace {

constexpr int kErrorPriority = 3;

void write_line(const char* line) {
    console_flush();
    fprintf(qz_err, "%s\n", line);
    fflush(qz_err);
}

}  // namespace

void qz_warn(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    write_line(line);
}

void qz_alert(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    write_line(line);
    host::operations.system_log(kErrorPriority, line);
}
