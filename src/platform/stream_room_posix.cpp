#include "platform/stream_room.h"

// The GNU C library keeps a stream's write position and the end of its
// writable room in the FILE itself, where its own putc macro reads them.
// A line- or unbuffered stream keeps that end at (or before) the
// position, so every character of it goes through the library.

#if defined(__GLIBC__)

char* stream_free_room(FILE* stream, size_t* room) {
    char* const pos = stream->_IO_write_ptr;
    const char* const end = stream->_IO_write_end;
    *room = pos != nullptr && end > pos ? static_cast<size_t>(end - pos) : 0;
    return pos;
}

void stream_commit(FILE* stream, size_t n) { stream->_IO_write_ptr += n; }

#else

char* stream_free_room(FILE*, size_t* room) {
    *room = 0;
    return nullptr;
}

void stream_commit(FILE*, size_t) {}

#endif
