#include "platform/stream_room.h"

// The GNU C library's stream room is read inline (see the header); other
// C libraries don't tell, and every text goes through fwrite.

#if !defined(__GLIBC__)

char* stream_free_room(FILE*, size_t* room) {
    *room = 0;
    return nullptr;
}

void stream_commit(FILE*, size_t) {}

#endif
