#include "platform/console.h"

#include <cstdarg>
#include <cstring>

#include <unistd.h>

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
    console_flush();
    if (fgets(line, static_cast<int>(room), stdin) == nullptr) {
        line[0] = '\0';
        return 0;
    }
    return 1;
}

namespace {

// Full buffering: a whole listing leaves in a few writes.
char output_buffer[1 << 16];

}  // namespace

void console_set_up_output() {
    if (isatty(STDOUT_FILENO)) {
        setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    } else {
        setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
    }
}

void console_flush() {
    fflush(qz_out);
    if (qz_out != stdout) fflush(stdout);
}
