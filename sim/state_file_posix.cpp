#include "sim/state_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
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

int64_t nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileStamp stamp_of(const struct stat& st) {
    FileStamp stamp;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.modified_ns = nanoseconds(st.st_mtim);
    stamp.changed_ns = nanoseconds(st.st_ctim);
    return stamp;
}

// Reads `fd` to its end into `*text`. Returns "" when done, `too_large`
// when the file grew past `limit` while it was read, else the problem.
std::string read_all(int fd, size_t expected, size_t limit, const std::string& too_large,
                     FileText* text) {
    const bool read_whole = text->fill(expected, limit, [fd](char* where, size_t most) {
        for (;;) {
            const ssize_t n = read(fd, where, most);
            if (n >= 0 || errno != EINTR) return static_cast<int64_t>(n);
        }
    });
    if (!read_whole) return "can't be read: " + errno_text();
    return text->view().size() > limit ? too_large : "";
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

// The lock file of the scenario the process last locked, kept open: a
// process makes one library call after another on the same scenario, and
// opening the lock file again for each is most of a query's system calls.
// While a StateLock holds it (`busy`), a second one opens its own, as
// every lock did before.
struct KeptLockFile {
    std::string path;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    bool busy = false;
};

KeptLockFile& kept_lock_file();

// A child of fork() shares the kept file's open description with its
// parent, and a lock taken through one holder of a description doesn't
// exclude another: the child lets go of it and opens its own.
void forget_kept_lock_file_in_child() {
    KeptLockFile& kept = kept_lock_file();
    if (kept.fd >= 0 && !kept.busy) close(kept.fd);  // a holder closes its own
    kept.fd = -1;
    kept.busy = false;
}

KeptLockFile& kept_lock_file() {
    static KeptLockFile* kept = [] {
        pthread_atfork(nullptr, nullptr, forget_kept_lock_file_in_child);
        return new KeptLockFile;
    }();
    return *kept;
}

// Opens "PATH.lock"; -1 with `*reason` when it can't be opened or is not
// a regular file.
int open_lock_file(const std::string& lock_path, struct stat* st, std::string* reason) {
    int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        *reason = "can't be locked: " + errno_text();
        return -1;
    }
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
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

// The kept lock file, locked, when it is still the file at `lock_path`
// (someone may have removed or replaced it since); else -1.
int lock_kept_file(const std::string& lock_path, LockMode mode) {
    KeptLockFile& kept = kept_lock_file();
    if (kept.fd < 0 || kept.busy || kept.path != lock_path) return -1;
    std::string ignored;
    struct stat st;
    if (lock_fd(kept.fd, mode, &ignored) && lstat(lock_path.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode) && st.st_dev == kept.device && st.st_ino == kept.inode) {
        kept.busy = true;
        return kept.fd;
    }
    close(kept.fd);  // also drops a lock just taken
    kept.fd = -1;
    return -1;
}

// Opens and locks `lock_path`, keeping the file for the next lock when
// the kept one is free.
int lock_new_file(const std::string& lock_path, LockMode mode, std::string* reason) {
    struct stat st;
    int fd = open_lock_file(lock_path, &st, reason);
    if (fd < 0) return -1;
    if (!lock_fd(fd, mode, reason)) {
        close(fd);
        return -1;
    }
    KeptLockFile& kept = kept_lock_file();
    if (!kept.busy) {
        if (kept.fd >= 0) close(kept.fd);
        kept = KeptLockFile{lock_path, fd, st.st_dev, st.st_ino, true};
    }
    return fd;
}

}  // namespace

bool StateLock::acquire(const std::string& resolved_path, LockMode mode, std::string* reason) {
    release();
    const std::string lock_path = resolved_path + ".lock";
    int fd = lock_kept_file(lock_path, mode);
    if (fd < 0) fd = lock_new_file(lock_path, mode, reason);
    if (fd < 0) return false;
    handle_ = fd;
    mode_ = mode;
    return true;
}

void StateLock::release() {
    if (handle_ < 0) return;
    const int fd = static_cast<int>(handle_);
    flock(fd, LOCK_UN);
    KeptLockFile& kept = kept_lock_file();
    if (kept.busy && kept.fd == fd)
        kept.busy = false;
    else
        close(fd);
    handle_ = -1;
}

ReadResult read_state_file(const std::string& resolved_path, size_t limit, std::string* text,
                           std::string* reason) {
    FileStamp stamp;
    return read_state_file(resolved_path, limit, nullptr, text, &stamp, reason);
}

ReadResult read_state_file(const std::string& resolved_path, size_t limit, const FileStamp* known,
                           FileText* text, FileStamp* stamp, std::string* reason) {
    // A file that passes the checks with the known stamp needn't be opened;
    // anything else goes the long way, which gives the reason.
    struct stat seen;
    if (known != nullptr && lstat(resolved_path.c_str(), &seen) == 0 && S_ISREG(seen.st_mode) &&
        static_cast<uint64_t>(seen.st_size) <= limit && stamp_of(seen) == *known) {
        *stamp = *known;
        return ReadResult::kUnchanged;
    }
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
    const std::string too_large = "is larger than the limit of " + std::to_string(limit) + " bytes";
    if (static_cast<uint64_t>(st.st_size) > limit) {
        close(fd);
        *reason = too_large;
        return ReadResult::kFailed;
    }
    *stamp = stamp_of(st);
    if (known != nullptr && *known == *stamp) {
        close(fd);
        return ReadResult::kUnchanged;
    }
    std::string problem =
        read_all(fd, static_cast<size_t>(st.st_size), limit, too_large, text);
    close(fd);
    if (problem.empty()) return ReadResult::kRead;
    *reason = problem;
    return ReadResult::kFailed;
}

bool state_file_unchanged(const std::string& path, const std::string& known_file, size_t limit,
                          const FileStamp& known) {
    struct stat seen;
    if (lstat(path.c_str(), &seen) != 0) return false;
    if (S_ISLNK(seen.st_mode)) {
        // A linked scenario: the target's stamp, as resolved afresh.
        const std::string target = resolve_state_path(path);
        if (target != known_file || lstat(target.c_str(), &seen) != 0) return false;
    } else if (path != known_file) {
        return false;
    }
    return S_ISREG(seen.st_mode) && static_cast<uint64_t>(seen.st_size) <= limit &&
           stamp_of(seen) == known;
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
