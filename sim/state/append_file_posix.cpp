#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "sim/state/append_file.h"

namespace qzsim {

bool append_whole_line(const char* path, const std::string& text) {
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // One write: O_APPEND places the whole line atomically.
    ssize_t n;
    do {
        n = ::write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    close(fd);
    return n == static_cast<ssize_t>(text.size());
}

}  // namespace qzsim
