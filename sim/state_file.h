// The scenario file on disk: an exclusive lock held across a whole
// read-modify-write, a bounded read of a regular file, and an atomic
// replace. The simulator may run as root on a file in a directory that
// others can write to, so nothing here follows a planted link or blocks on
// a planted FIFO, and a replaced file keeps its mode and owner.
//
// Reads share the lock, so concurrent queries never wait for each other;
// writes hold it alone. A reader may keep what it parsed and skip reading
// again while the file's stamp (FileStamp) stays the same, and needs no
// lock to tell that (state_file_unchanged).
//
// state_file_posix.cpp implements it with flock, O_NOFOLLOW and mkstemp;
// a Win32 twin uses LockFileEx (shared or exclusive) and ReplaceFileW
// behind the same calls, and fills FileStamp from the handle's
// information: volume serial number as device, file index as inode,
// size, and the last write and change times as nanoseconds since
// 1970-01-01 UTC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace qzsim {

// The file that reads and writes of `path` go to: `path` itself, or the
// final target when `path` is a symbolic link (links followed to a depth
// of 40), so a linked scenario is updated where it lives. The lock and the
// temporaries are named after the resolved path.
std::string resolve_state_path(const std::string& path);

enum class LockMode { kShared, kExclusive };

// The lock of one scenario, on "PATH.lock": a separate file that is never
// replaced, so every process locks the same file. Holders of the shared
// lock only read; the exclusive lock excludes every other holder. The
// POSIX side keeps the last lock file open between locks, and checks
// under the lock that it is still the file at "PATH.lock"; a child of
// fork() opens its own, since a lock doesn't exclude the other holders of
// the same open file.
class StateLock {
public:
    StateLock() = default;
    ~StateLock() { release(); }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

    // Waits for the lock. False with `*reason` when the lock file can't be
    // opened (a link or anything but a regular file at "PATH.lock" is
    // refused) or locked.
    bool acquire(const std::string& resolved_path, std::string* reason);
    // The same in either mode; acquire(path, reason) is the exclusive one.
    // Going from shared to exclusive is a release and a new wait, never an
    // atomic change: the file must be read again afterwards.
    bool acquire(const std::string& resolved_path, LockMode mode, std::string* reason);
    void release();
    bool held() const { return handle_ >= 0; }
    bool exclusive() const { return held() && mode_ == LockMode::kExclusive; }

private:
    intptr_t handle_ = -1;
    LockMode mode_ = LockMode::kExclusive;
};

enum class ReadResult { kRead, kMissing, kFailed, kUnchanged };

// What tells one version of the file from another: every replace makes a
// new file (a new inode), and every change in place moves the times.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modified_ns = 0;  // nanoseconds since 1970-01-01 UTC
    int64_t changed_ns = 0;   // status change (Win32: the change time)
    bool operator==(const FileStamp&) const = default;
};

// A file's text as read, with a NUL after its last byte, as a
// std::string has (readers of it stop at the NUL). Unlike a string, its
// room is not filled before the read fills it: a scenario is read often,
// and the fill touched every byte once more.
class FileText {
public:
    std::string_view view() const { return {size_ == 0 ? "" : bytes_.get(), size_}; }
    // Room for `room` bytes and the NUL, keeping the first `keep` (at most
    // `room`) of those read before. Returns where the bytes go.
    char* make_room(size_t room, size_t keep) {
        std::unique_ptr<char[]> bigger(new char[room + 1]);  // not filled
        if (keep > 0) memcpy(bigger.get(), bytes_.get(), keep);
        bytes_ = std::move(bigger);
        size_ = 0;
        return bytes_.get();
    }
    // The text is the first `size` bytes of the room.
    void set_size(size_t size) {
        size_ = size;
        if (bytes_) bytes_[size] = '\0';
    }
    // Reads a file by `read_some(where, most)`, which returns how many
    // bytes it read, 0 at the end or -1 on an error (then false): room
    // for the `expected` size and a byte more, growing only when the file
    // has grown since. Stops once more than `limit` bytes were read.
    template <class ReadSome>
    bool fill(size_t expected, size_t limit, ReadSome read_some) {
        size_t used = 0;
        size_t room = expected + 1;
        char* bytes = make_room(room, 0);
        for (;;) {
            if (used == room) {
                room *= 2;
                bytes = make_room(room, used);
            }
            const int64_t n = read_some(bytes + used, room - used);
            if (n < 0) return false;
            if (n == 0) break;
            used += static_cast<size_t>(n);
            if (used > limit) break;
        }
        set_size(used);
        return true;
    }

private:
    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
};

// Reads the whole file into `*text`. kMissing when there is no file;
// kFailed with `*reason` when it can't be read, is not a regular file
// (a FIFO or device is refused without waiting on it) or holds more than
// `limit` bytes.
ReadResult read_state_file(const std::string& resolved_path, size_t limit, std::string* text,
                           std::string* reason);

// The same, giving the stamp of the file read in `*stamp`; with `known`,
// a file whose stamp equals `*known` is not read again: kUnchanged, and
// `*text` is left alone. The checks of the file come before the stamp's.
ReadResult read_state_file(const std::string& resolved_path, size_t limit, const FileStamp* known,
                           FileText* text, FileStamp* stamp, std::string* reason);
inline ReadResult read_state_file(const std::string& resolved_path, size_t limit,
                                  const FileStamp* known, std::string* text, FileStamp* stamp,
                                  std::string* reason) {
    FileText read;
    const ReadResult result = read_state_file(resolved_path, limit, known, &read, stamp, reason);
    if (result == ReadResult::kRead) text->assign(read.view());
    return result;
}

// Whether what was parsed of `known_file` at stamp `known` is still what
// `path` holds, found without taking the lock or opening the file: `path`
// still resolves to `known_file`, which passes read_state_file's checks
// (a regular file within `limit`) with the same stamp. Writers replace the
// file by a rename, which gives it a new stamp, so a reader that finds the
// known stamp sees the file as it was before any writer that holds the
// lock now: as if its read came just before that writer's. POSIX needs one
// lstat when `path` is no link.
bool state_file_unchanged(const std::string& path, const std::string& known_file, size_t limit,
                          const FileStamp& known);

// Replaces the file with `text` atomically: a new temporary with a random
// name beside it, flushed to disk, given the old file's mode (and owner,
// where the process may set it), then renamed over it. Temporaries that a
// killed writer left are removed first; call it with the lock held. False
// with `*reason` on failure; the file is then untouched.
bool replace_state_file(const std::string& resolved_path, const std::string& text,
                        std::string* reason);

}  // namespace qzsim
