// The free part of an output stream's own buffer, for text written in
// place rather than formatted elsewhere and copied in by fwrite. It is
// what putc does for one character: the text joins what the stream holds
// and leaves with it, so buffering, flushes and write errors stay the
// stream's.
#pragma once

#include <cstddef>
#include <cstdio>

// Where text can go in `stream`'s buffer, and how much (*room). No room
// (0) when the stream has none to give: line-buffered or unbuffered, not
// yet set up, full, or a C library that doesn't tell; the text then goes
// through fwrite.
char* stream_free_room(FILE* stream, size_t* room);

// Counts `n` characters written at stream_free_room's place (at most its
// room) as written to the stream.
void stream_commit(FILE* stream, size_t n);
