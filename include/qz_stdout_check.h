// The check every program makes of its standard output as it exits: what
// could not be written is a failure of the whole run, reported with one
// line on standard error. A closed pipe never gets here: SIGPIPE keeps its
// default action and ends the program quietly.
//
// A program that writes while it runs (not only at the exit's flush) notes
// each write's outcome with qz_note_stdout: by the exit, errno has long
// been overwritten, and the line should give the first failure's reason.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>

// The reason of the first write to standard output that failed during the
// run; 0 while none has.
inline int& qz_stdout_reason() {
    static int reason = 0;
    return reason;
}

// Notes the outcome of a write to standard output made during the run and
// passes it on: a failed one keeps its errno for the exit's line.
inline bool qz_note_stdout(bool written) {
    if (!written && qz_stdout_reason() == 0) qz_stdout_reason() = errno != 0 ? errno : EIO;
    return written;
}

// Flushes standard output; returns `code` when everything was written,
// else prints "<program>: write error: <reason>" and returns `failure`.
inline int qz_finish_stdout(const char* program, int code, int failure = 1) {
    errno = 0;
    const bool flushed = fflush(stdout) == 0;
    if (flushed && !ferror(stdout)) return code;
    int reason = qz_stdout_reason();
    if (reason == 0) reason = !flushed && errno != 0 ? errno : EIO;
    fprintf(stderr, "%s: write error: %s\n", program, strerror(reason));
    return failure;
}
