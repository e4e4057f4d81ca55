#include "platform/stream_room.h"

// The C runtime's FILE is not to be read: every text goes through fwrite.

char* stream_free_room(FILE*, size_t* room) {
    *room = 0;
    return nullptr;
}

void stream_commit(FILE*, size_t) {}
