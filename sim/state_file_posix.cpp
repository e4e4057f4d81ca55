#include "sim/state_file.h"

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
std::string read_all(int fd, size_t limit, const std::string& too_large, std::string* text) {
    text->clear();
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return "can't be read: " + errno_text();
        if (n == 0) return "";
        text->append(chunk, static_cast<size_t>(n));
        if (text->size() > limit) return too_large;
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

bool StateLock::acquire(const std::string& resolved_path, LockMode mode, std::string* reason) {
    release();
    const std::string lock_path = resolved_path + ".lock";
    int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        *reason = "can't be locked: " + errno_text();
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *reason = "can't be locked: " + lock_path + " is not a regular file";
        return false;
    }
    while (flock(fd, mode == LockMode::kShared ? LOCK_SH : LOCK_EX) != 0) {
        if (errno != EINTR) {
            *reason = "can't be locked: " + errno_text();
            close(fd);
            return false;
        }
    }
    handle_ = fd;
    mode_ = mode;
    return true;
}

void StateLock::release() {
    if (handle_ < 0) return;
    const int fd = static_cast<int>(handle_);
    flock(fd, LOCK_UN);
    close(fd);
    handle_ = -1;
}

ReadResult read_state_file(const std::string& resolved_path, size_t limit, std::string* text,
                           std::string* reason) {
    FileStamp stamp;
    return read_state_file(resolved_path, limit, nullptr, text, &stamp, reason);
}

ReadResult read_state_file(const std::string& resolved_path, size_t limit, const FileStamp* known,
                           std::string* text, FileStamp* stamp, std::string* reason) {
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
    std::string problem = read_all(fd, limit, too_large, text);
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
