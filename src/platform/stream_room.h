// The free part of an output stream's own buffer, for text written in
// place rather than formatted elsewhere and copied in by fwrite. It is
// what putc does for one character: the text joins what the stream holds
// and leaves with it, so buffering, flushes and write errors stay the
// stream's.
//
// stream_free_room(stream, &room): where text can go in `stream`'s buffer,
// and how much (room). No room (0) when the stream has none to give:
// line-buffered or unbuffered, not yet set up, full, or a C library that
// doesn't tell; the text then goes through fwrite.
//
// stream_commit(stream, n): counts `n` characters written at
// stream_free_room's place (at most its room) as written to the stream.
#pragma once

#include <cstddef>
#include <cstdio>

#if defined(__GLIBC__)

// The GNU C library keeps a stream's write position and the end of its
// writable room in the FILE itself, where its own putc macro reads them.
// A line- or unbuffered stream keeps that end at (or before) the
// position, so every character of it goes through the library. Both are
// read inline where a line is printed: a call costs as much as the reads.
inline char* stream_free_room(FILE* stream, size_t* room) {
    char* const pos = stream->_IO_write_ptr;
    const char* const end = stream->_IO_write_end;
    *room = pos != nullptr && end > pos ? static_cast<size_t>(end - pos) : 0;
    return pos;
}

inline void stream_commit(FILE* stream, size_t n) { stream->_IO_write_ptr += n; }

#else  // in the platform's stream_room file

char* stream_free_room(FILE* stream, size_t* room);
void stream_commit(FILE* stream, size_t n);

#endif
