#include "sim/state/state_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qzsim {

namespace {

constexpr int kMaxLinkDepth = 40;

std::string errno_text() { return strerror(errno); }

// "dir/" of "dir/name", "" of a bare name.
std::string directory_part(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string name_part(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes all of `data` to `fd`; false on any failure.
bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Only writers holding the lock create temporaries, so under the lock any
// "NAME.tmp" or "NAME.tmp.*" beside the file was left by a killed writer.
// unlink removes a planted link itself, never its target.
void remove_stale_temporaries(const std::string& path) {
    const std::string dir = directory_part(path);
    const std::string prefix = name_part(path) + ".tmp";
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return;
    while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name == prefix || name.rfind(prefix + ".", 0) == 0) unlink((dir + name).c_str());
    }
    closedir(d);
}

// The mode a new file gets from open(..., 0644) under the process's umask.
mode_t default_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0644 & ~mask;
}

// Gives the temporary the mode and owner of the file it replaces. Only a
// privileged process may give a file away, so a failed chown is not an
// error; the owner is set first because chown may clear set-id bits.
bool take_old_permissions(int fd, const std::string& path) {
    struct stat old;
    if (lstat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
        return fchmod(fd, default_mode()) == 0;
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
        if (fchown(fd, old.st_uid, old.st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    return fchmod(fd, old.st_mode & 07777) == 0;
}

// Fills a fresh temporary beside `path`; returns its name, "" on failure.
std::string write_temporary(const std::string& path, const std::string& text, std::string* reason) {
    std::string name = path + ".tmp.XXXXXX";
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *reason = "can't be written: " + errno_text();
        return "";
    }
    bool ok = write_all(fd, text.data(), text.size()) && take_old_permissions(fd, path) &&
              fsync(fd) == 0;
    if (!ok) *reason = "can't be written: " + errno_text();
    if (close(fd) != 0 && ok) {
        *reason = "can't be written: " + errno_text();
        ok = false;
    }
    if (ok) return name;
    unlink(name.c_str());
    return "";
}

// Reads `fd` to its end into `*text`: "" when done, else the problem (a
// file larger than `limit`, also one that grew past it while read).
std::string read_all(int fd, size_t limit, std::string* text) {
    text->clear();
    char block[65536];
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return "can't be read: " + errno_text();
        if (n == 0) return "";
        text->append(block, static_cast<size_t>(n));
        if (text->size() > limit)
            return "is larger than the limit of " + std::to_string(limit) + " bytes";
    }
}

}  // namespace

std::string resolve_state_path(const std::string& path) {
    std::string current = path;
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        char target[PATH_MAX];
        ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
        if (n <= 0) return current;
        target[n] = '\0';
        current = target[0] == '/' ? std::string(target) : directory_part(current) + target;
    }
    return current;  // a loop: opening it without following links fails
}

bool StateLock::acquire(const std::string& resolved_path, std::string* reason) {
    return acquire(resolved_path, LockMode::kExclusive, reason);
}

namespace {

bool is_regular(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Opens "PATH.lock", made when missing. A reader that may not open it for
// writing opens it read-only (flock needs no more); kNoLockFile when it is
// absent and can't be made. -1 with `*reason` when it can't be opened or
// is not a regular file.
constexpr int kNoLockFile = -2;

int open_lock_file(const std::string& lock_path, LockMode mode, std::string* reason) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | kFlags, 0644);
    const bool read_only = errno == EACCES || errno == EROFS || errno == EPERM;
    if (fd < 0 && mode == LockMode::kShared && read_only) {
        fd = open(lock_path.c_str(), O_RDONLY | kFlags);
        if (fd < 0 && errno == ENOENT) return kNoLockFile;
    }
    if (fd < 0) {
        *reason = "can't be locked: " + errno_text();
        return -1;
    }
    if (!is_regular(fd)) {
        close(fd);
        *reason = "can't be locked: " + lock_path + " is not a regular file";
        return -1;
    }
    return fd;
}

bool lock_fd(int fd, LockMode mode, std::string* reason) {
    while (flock(fd, mode == LockMode::kShared ? LOCK_SH : LOCK_EX) != 0) {
        if (errno != EINTR) {
            *reason = "can't be locked: " + errno_text();
            return false;
        }
    }
    return true;
}

}  // namespace

bool StateLock::acquire(const std::string& resolved_path, LockMode mode, std::string* reason) {
    release();
    const int fd = open_lock_file(resolved_path + ".lock", mode, reason);
    if (fd == -1) return false;
    if (fd >= 0 && !lock_fd(fd, mode, reason)) {
        close(fd);
        return false;
    }
    held_ = true;
    handle_ = fd >= 0 ? fd : -1;
    mode_ = mode;
    return true;
}

void StateLock::release() {
    if (handle_ >= 0) close(static_cast<int>(handle_));  // closing drops the lock
    handle_ = -1;
    held_ = false;
}

ReadResult read_state_file(const std::string& resolved_path, size_t limit, std::string* text,
                           std::string* reason) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    int fd = open(resolved_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::kMissing;
        *reason = "can't be read: " + errno_text();
        return ReadResult::kFailed;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *reason = "is not a regular file";
        return ReadResult::kFailed;
    }
    std::string problem = read_all(fd, limit, text);
    close(fd);
    if (problem.empty()) return ReadResult::kRead;
    *reason = problem;
    return ReadResult::kFailed;
}

bool replace_state_file(const std::string& resolved_path, const std::string& text,
                        std::string* reason) {
    remove_stale_temporaries(resolved_path);
    const std::string temporary = write_temporary(resolved_path, text, reason);
    if (temporary.empty()) return false;
    if (rename(temporary.c_str(), resolved_path.c_str()) != 0) {
        *reason = "can't be written: " + errno_text();
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace qzsim
