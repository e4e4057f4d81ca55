/*
 * Points descriptor 1 at a temporary file while keeping a duplicate of the real one; finish(),
 * also run by the destructor, puts that back and reads what was printed, and a second call returns
 * empty.
 */
#include "platform/stdout_capture.h"

#include <fcntl.h>
#include <unistd.h>

StdoutCapture::StdoutCapture() {
    fflush(stdout);
    file_ = tmpfile();
    if (file_ == nullptr) return;
    saved_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ < 0 || dup2(fileno(file_), STDOUT_FILENO) < 0) {
        if (saved_ >= 0) close(saved_);
        saved_ = -1;
        fclose(file_);
        file_ = nullptr;
    }
}

StdoutCapture::~StdoutCapture() { finish(); }

std::string StdoutCapture::finish() {
    if (file_ == nullptr) return {};
    // Flushed before the dup2 so text still in stdio's buffer lands in the file rather than on the
    // restored output.
    fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
    std::string text(kRoom, '\0');
    rewind(file_);
    text.resize(fread(text.data(), 1, text.size(), file_));
    fclose(file_);
    file_ = nullptr;
    return text;
}
