// The spool on Windows: the records in a file of the user's own %TEMP%,
// the landing place in memory (a process ended between the library's
// hand-over and the record's write loses that one event).
#include <cstdio>
#include <cstring>

#include "platform/follow_spool.h"

struct FollowSpool {
    FILE* file;
    char path[4200];
    char landing[kSpoolLandingBytes];
};

FollowSpool* open_follow_spool(const char* path, char* reason, size_t room) {
    FILE* file = fopen(path, "a+b");
    if (file == nullptr) {
        snprintf(reason, room, "%s: can't be opened", path);
        return nullptr;
    }
    FollowSpool* spool = new FollowSpool{};
    spool->file = file;
    snprintf(spool->path, sizeof spool->path, "%s", path);
    return spool;
}

void close_follow_spool(FollowSpool* spool) {
    if (spool == nullptr) return;
    fclose(spool->file);
    delete spool;
}

char* follow_spool_landing(FollowSpool* spool) { return spool->landing; }

int follow_spool_append(FollowSpool* spool, const char* records, size_t size) {
    return fwrite(records, 1, size, spool->file) == size && fflush(spool->file) == 0 ? 1 : 0;
}

std::string follow_spool_records(FollowSpool* spool) {
    std::string text;
    char chunk[65536];
    fflush(spool->file);
    fseek(spool->file, 0, SEEK_SET);
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, spool->file)) > 0;) text.append(chunk, n);
    fseek(spool->file, 0, SEEK_END);
    return text;
}

void follow_spool_clear(FollowSpool* spool) {
    FILE* emptied = freopen(spool->path, "w+b", spool->file);
    if (emptied != nullptr) spool->file = emptied;
}
