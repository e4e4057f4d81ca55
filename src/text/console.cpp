#include "text/console.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "qz_stdout_check.h"
#include "text/control_chars.h"

FILE* qz_out = stdout;

namespace {

// A line is formatted aside, made safe to show and handed to stdio whole.
// Most lines fit the room here; a longer one is given its own.
int print_shown(const char* format, va_list args) {
    char line[1024];
    va_list again;
    va_copy(again, args);
    const int n = vsnprintf(line, sizeof line, format, args);
    char* text = line;
    std::unique_ptr<char[]> long_line;
    if (n >= static_cast<int>(sizeof line)) {
        long_line = std::make_unique<char[]>(static_cast<size_t>(n) + 1);
        text = long_line.get();
        vsnprintf(text, static_cast<size_t>(n) + 1, format, again);
    }
    va_end(again);
    if (n < 0) return n;
    const size_t length = static_cast<size_t>(n);
    show_conversions_printable(format, text, length);
    return fwrite(text, 1, length, qz_out) == length ? n : -1;
}

}  // namespace

int qz_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = print_shown(format, args);
    va_end(args);
    return n;
}

int qz_printf_dynamic(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = print_shown(format, args);
    va_end(args);
    return n;
}

int qz_print_text(const char* text) { return fputs(text, qz_out); }

int qz_print_lines(const char* text) {
    int total = 0;
    while (*text != '\0') {
        const int length = static_cast<int>(strcspn(text, "\n"));
        const bool ends = text[length] == '\n';
        const int n = ends ? qz_printf("%.*s\n", length, text) : qz_printf("%.*s", length, text);
        if (n < 0) return n;
        total += n;
        text += length + (ends ? 1 : 0);
    }
    return total;
}

void console_flush() {
    // A failed flush of standard output keeps its reason for the exit's
    // line: by then stdio has forgotten it.
    errno = 0;
    const bool flushed = fflush(qz_out) == 0;
    if (qz_out == stdout) qz_note_stdout(flushed);
    else fflush(stdout);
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
