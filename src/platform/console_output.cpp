#include "platform/console_output.h"

#include <cstdio>

#include <unistd.h>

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
