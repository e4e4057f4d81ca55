// The check every program makes of its standard output as it exits: what
// could not be written is a failure of the whole run, reported with one
// line on standard error. A closed pipe never gets here: SIGPIPE keeps its
// default action and ends the program quietly.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>

// Flushes standard output; returns `code` when everything was written,
// else prints "<program>: write error: <reason>" and returns 1.
inline int qz_finish_stdout(const char* program, int code) {
    errno = 0;
    const bool flushed = fflush(stdout) == 0;
    const int reason = !flushed && errno != 0 ? errno : EIO;
    if (flushed && !ferror(stdout)) return code;
    fprintf(stderr, "%s: write error: %s\n", program, strerror(reason));
    return 1;
}
