// How standard output is buffered, which depends on where it goes.
#pragma once

// Buffers standard output: by line on a terminal, so a person sees every
// line as it is printed; fully anywhere else (a pipe, a file), flushed
// where timing matters: before reading input, before every wait and
// program start of the host, and at exit (text/console.h).
void console_set_up_output();
