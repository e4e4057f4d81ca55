// The scenario file on disk: an exclusive lock held across a whole
// read-modify-write, a bounded read of a regular file, and an atomic
// replace. The simulator may run as root on a file in a directory that
// others can write to, so nothing here follows a planted link or blocks on
// a planted FIFO, and a replaced file keeps its mode and owner.
//
// Reads share the lock, so concurrent queries never wait for each other;
// writes hold it alone.
//
// state_file_posix.cpp implements it with flock, O_NOFOLLOW and mkstemp;
// a Win32 twin uses LockFileEx (shared or exclusive) and MoveFileExA
// behind the same calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qzsim {

// The file that reads and writes of `path` go to: `path` itself, or the
// final target when `path` is a symbolic link (links followed to a depth
// of 40), so a linked scenario is updated where it lives. The lock and the
// temporaries are named after the resolved path.
std::string resolve_state_path(const std::string& path);

enum class LockMode { kShared, kExclusive };

// The lock of one scenario, on "PATH.lock": a separate file that is never
// replaced, so every process locks the same file. Holders of the shared
// lock only read; the exclusive lock excludes every other holder. A reader
// needs read access only: it opens the lock file read-only when it may not
// open it for writing, and reads without a lock when the lock file is
// absent and can't be made (writers replace the scenario whole, so a
// reader still sees a whole file).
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
    bool held() const { return held_; }
    bool exclusive() const { return held_ && mode_ == LockMode::kExclusive; }

private:
    bool held_ = false;
    intptr_t handle_ = -1;  // the locked file; none for a read without a lock file
    LockMode mode_ = LockMode::kExclusive;
};

enum class ReadResult { kRead, kMissing, kFailed };

// Reads the whole file into `*text`. kMissing when there is no file;
// kFailed with `*reason` when it can't be read, is not a regular file
// (a FIFO or device is refused without waiting on it) or holds more than
// `limit` bytes.
ReadResult read_state_file(const std::string& resolved_path, size_t limit, std::string* text,
                           std::string* reason);

// Replaces the file with `text` atomically: a new temporary with a random
// name beside it, flushed to disk, given the old file's mode (and owner,
// where the process may set it), then renamed over it. Temporaries that a
// killed writer left are removed first; call it with the lock held. False
// with `*reason` on failure; the file is then untouched.
bool replace_state_file(const std::string& resolved_path, const std::string& text,
                        std::string* reason);

}  // namespace qzsim
