#include "platform/console.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include <unistd.h>

#include "platform/stream_room.h"
#include "qz_stdout_check.h"
#include "platform/text_format.h"

FILE* qz_out = stdout;

namespace {

// A line this formatter writes but the stream's buffer has no room for
// goes into a line-sized text first, which goes to stdio in one write;
// what this formatter can't do goes to vfprintf itself.
[[gnu::noinline]] int print_through_stdio(const char* format, va_list args) {
    char text[1024];
    int n = qz_format_line(text, sizeof text, format, args);
    if (n < 0) return vfprintf(qz_out, format, args);
    if (fwrite(text, 1, static_cast<size_t>(n), qz_out) != static_cast<size_t>(n)) n = -1;
    return n;
}

// Formats straight into the stream's buffer when it has room there (see
// stream_room.h), else through stdio; either way the stream's buffering,
// its flushes and its error state are those of a plain vfprintf. Inline
// in both printers: the common line then costs one call less.
[[gnu::always_inline]] inline int print_to_console(const char* format, va_list args) {
    size_t room = 0;
    char* in_place = stream_free_room(qz_out, &room);
    if (room > 0) {
        const int n = qz_format_line(in_place, room, format, args);
        if (n >= 0) {
            stream_commit(qz_out, static_cast<size_t>(n));
            return n;
        }
    }
    return print_through_stdio(format, args);
}

}  // namespace

int qz_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = print_to_console(format, args);
    va_end(args);
    return n;
}

int qz_printf_dynamic(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = print_to_console(format, args);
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

// Full buffering: a listing leaves in writes of 8 KB. A larger buffer
// saves a write per 8 KB but costs a page fault (more than the write) for
// every 4 KB of it that a listing first touches; page-aligned, a short
// listing touches one page of it, a long one two.
alignas(4096) char output_buffer[1 << 13];

}  // namespace

void console_set_up_output() {
    if (isatty(STDOUT_FILENO)) {
        setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    } else {
        setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
    }
}

void console_flush() {
    // A failed flush of standard output keeps its reason for the exit's
    // line: by then stdio has forgotten it.
    errno = 0;
    const bool flushed = fflush(qz_out) == 0;
    if (qz_out == stdout) qz_note_stdout(flushed);
    else fflush(stdout);
}
