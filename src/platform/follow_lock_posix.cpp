// The follow lock and the spool beside it on POSIX hosts.
//
// The lock is a record lock (fcntl) on the whole file: the OS drops it
// when the process ends, no started program inherits it, and the OS tells
// who holds it, so the process named to a second follower is always one
// that is alive and holds the lock, never an id read from the file.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/follow_spool.h"
#include "platform/os.h"

namespace {

// Opens `path` for reading and writing, made with mode 0600 when missing,
// never through a link; refuses what is no regular file or belongs to
// another user. The descriptor, or -1 with the reason.
int open_own_file(const char* path, char* reason, size_t room) {
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    struct stat info;
    if (fd < 0 && errno == EACCES && lstat(path, &info) == 0 && info.st_uid != geteuid()) {
        snprintf(reason, room, "%s belongs to another user (uid %u, not %u)", path,
                 static_cast<unsigned>(info.st_uid), static_cast<unsigned>(geteuid()));
        return -1;
    }
    if (fd < 0) {
        snprintf(reason, room, "%s: %s", path,
                 errno == ELOOP ? "is a symbolic link" : strerror(errno));
        return -1;
    }
    const char* wrong = nullptr;
    if (fstat(fd, &info) != 0) wrong = strerror(errno);
    else if (!S_ISREG(info.st_mode)) wrong = "is no regular file";
    else if (info.st_uid != geteuid()) wrong = "belongs to another user";
    if (wrong == nullptr) return fd;
    if (info.st_uid != geteuid())
        snprintf(reason, room, "%s %s (uid %u, not %u)", path, wrong,
                 static_cast<unsigned>(info.st_uid), static_cast<unsigned>(geteuid()));
    else
        snprintf(reason, room, "%s %s", path, wrong);
    close(fd);
    return -1;
}

struct flock whole_file(short type) {
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    return region;
}

// The process that holds the lock on `fd`, as the OS tells it: 0 when
// none does any more.
long lock_holder(int fd) {
    struct flock region = whole_file(F_WRLCK);
    if (fcntl(fd, F_GETLK, &region) != 0 || region.l_type == F_UNLCK) return 0;
    return region.l_pid > 0 ? static_cast<long>(region.l_pid) : 0;
}

// A directory for the lock that only this user may write to: owned by it
// and writable by no one else. 1, or 0 with the reason.
int private_directory(const char* directory, char* reason, size_t room) {
    struct stat info;
    if (lstat(directory, &info) != 0) {
        snprintf(reason, room, "%s: %s", directory, strerror(errno));
        return 0;
    }
    if (!S_ISDIR(info.st_mode))
        snprintf(reason, room, "%s is no directory", directory);
    else if (info.st_uid != geteuid())
        snprintf(reason, room, "%s belongs to another user", directory);
    else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        snprintf(reason, room, "%s may be written by other users", directory);
    else
        return 1;
    return 0;
}

constexpr char kRootDirectory[] = "/run/qzadm";

}  // namespace

namespace os {

int hold_follow_lock_in(const char* directory, const char* group_key, host::FollowLock* lock) {
    lock->holder = 0;
    char path[4200];
    snprintf(path, sizeof path, "%s/qzadm-follow-%s.lock", directory, group_key);
    snprintf(lock->spool, sizeof lock->spool, "%s/qzadm-follow-%s.spool", directory, group_key);
    // Kept open (and so locked) for the rest of the process.
    int fd = open_own_file(path, lock->reason, sizeof lock->reason);
    if (fd < 0) return -1;
    // A holder that ends between the two looks leaves the lock free: try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct flock region = whole_file(F_WRLCK);
        if (fcntl(fd, F_SETLK, &region) == 0) {
            char pid[32];
            int n = snprintf(pid, sizeof pid, "%ld\n", static_cast<long>(getpid()));
            if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, pid, static_cast<size_t>(n), 0);
            return 1;
        }
        if (errno != EACCES && errno != EAGAIN) {
            snprintf(lock->reason, sizeof lock->reason, "%s: %s", path, strerror(errno));
            close(fd);
            return -1;
        }
        lock->holder = lock_holder(fd);
        if (lock->holder > 0) break;
    }
    close(fd);
    return 0;
}

int hold_follow_lock(const char* group_key, host::FollowLock* lock) {
    // root's follow mode (the service) keeps its lock in a directory of
    // its own under /run (the unit makes it); any other user in its own
    // runtime directory.
    char directory[4096];
    if (geteuid() == 0) {
        if (mkdir(kRootDirectory, 0755) != 0 && errno != EEXIST) {
            snprintf(lock->reason, sizeof lock->reason, "%s: %s", kRootDirectory,
                     strerror(errno));
            return -1;
        }
        snprintf(directory, sizeof directory, "%s", kRootDirectory);
    } else {
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || runtime[0] != '/') {
            snprintf(lock->reason, sizeof lock->reason, "%s",
                     "XDG_RUNTIME_DIR names no runtime directory of this user");
            return -1;
        }
        snprintf(directory, sizeof directory, "%s", runtime);
    }
    if (!private_directory(directory, lock->reason, sizeof lock->reason)) return -1;
    return hold_follow_lock_in(directory, group_key, lock);
}

}  // namespace os

struct FollowSpool {
    int fd;
    char* landing;
    off_t end;  // where the next record goes
};

FollowSpool* open_follow_spool(const char* path, char* reason, size_t room) {
    int fd = open_own_file(path, reason, room);
    if (fd < 0) return nullptr;
    struct stat info;
    void* mapped = MAP_FAILED;
    if (fstat(fd, &info) == 0 &&
        (info.st_size >= static_cast<off_t>(kSpoolLandingBytes) ||
         ftruncate(fd, static_cast<off_t>(kSpoolLandingBytes)) == 0))
        mapped = mmap(nullptr, kSpoolLandingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        snprintf(reason, room, "%s: %s", path, strerror(errno));
        close(fd);
        return nullptr;
    }
    const off_t landing_end = static_cast<off_t>(kSpoolLandingBytes);
    return new FollowSpool{fd, static_cast<char*>(mapped),
                           info.st_size > landing_end ? info.st_size : landing_end};
}

void close_follow_spool(FollowSpool* spool) {
    if (spool == nullptr) return;
    munmap(spool->landing, kSpoolLandingBytes);
    close(spool->fd);
    delete spool;
}

char* follow_spool_landing(FollowSpool* spool) { return spool->landing; }

int follow_spool_append(FollowSpool* spool, const char* records, size_t size) {
    while (size > 0) {
        ssize_t n = pwrite(spool->fd, records, size, spool->end);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        records += n;
        size -= static_cast<size_t>(n);
        spool->end += n;
    }
    return 1;
}

std::string follow_spool_records(FollowSpool* spool) {
    std::string text;
    char chunk[65536];
    off_t at = static_cast<off_t>(kSpoolLandingBytes);
    for (ssize_t n; (n = pread(spool->fd, chunk, sizeof chunk, at)) != 0; at += n) {
        if (n < 0 && errno == EINTR) {
            n = 0;
            continue;
        }
        if (n < 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    return text;
}

void follow_spool_clear(FollowSpool* spool) {
    spool->end = static_cast<off_t>(kSpoolLandingBytes);
    (void)!ftruncate(spool->fd, spool->end);
}
