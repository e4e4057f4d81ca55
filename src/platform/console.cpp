#include "platform/console.h"

#include <cstdarg>
#include <cstring>

FILE* qz_out = stdout;

int qz_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vfprintf(qz_out, format, args);
    va_end(args);
    return n;
}

int qz_printf_dynamic(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vfprintf(qz_out, format, args);
    va_end(args);
    return n;
}

int console_read_line(char* line, size_t room) {
    if (room == 0) return 0;
    fflush(qz_out);
    if (fgets(line, static_cast<int>(room), stdin) == nullptr) {
        line[0] = '\0';
        return 0;
    }
    return 1;
}
