/*
 * Writes the data to a hidden temporary file made beside the target, then sets its mode, syncs it
 * to disk and renames it over the target before syncing the directory. A failure at any step
 * removes the temporary file and gives one reason naming the target.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        // A write may take only part of the data, so the loop goes on; an interrupted call is
        // retried, and a zero-byte write counts as failure so the loop cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The directory's entry for the renamed file reaches the disk too.
void sync_directory(const char* directory) {
    const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

int write_file_atomically(const char* directory, const char* name, const char* data, size_t size,
                          unsigned mode, std::string* error) {
    const std::string target = std::string(directory) + "/" + name;
    std::string temporary = std::string(directory) + "/." + name + ".XXXXXX";
    // mkostemp replaces the six X's to make a new file; keeping it in the target's directory keeps
    // the rename on one filesystem.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot write " + target + ": " + strerror(errno);
        return 0;
    }
    bool ok = write_all(fd, data, size) && fchmod(fd, static_cast<mode_t>(mode)) == 0 && fsync(fd) == 0;
    int saved = errno;
    // close runs even after an earlier failure so the descriptor is never kept, and its own
    // failure fails the write too.
    ok = close(fd) == 0 && ok;
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        *error = "cannot write " + target + ": " + strerror(saved != 0 ? saved : EIO);
        return 0;
    }
    sync_directory(directory);
    return 1;
}
