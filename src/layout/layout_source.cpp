/*
 * Gets a layout's text either from standard input, when the path is "-", or from a regular file
 * through host::operations. Both paths refuse text larger than kLayoutFileMaximum bytes, with a
 * message that names the source.
 */
#include "layout/layout_source.h"

#include <cstdio>
#include <vector>

#include "layout/declared_layout.h"
#include "platform/host.h"

namespace {

// The limit is shown in KB using integer division, so any part of a KB is dropped.
std::string too_large(const char* name) {
    return std::string(name) + ": larger than " + std::to_string(kLayoutFileMaximum / 1024) +
           " KB; a layout file is refused above that";
}

bool read_standard_input(std::string* text, std::string* error) {
    char block[4096];
    size_t got;
    // The size is checked after each block, so at most one 4096-byte block past the limit is read
    // before refusing.
    while ((got = fread(block, 1, sizeof block, stdin)) > 0) {
        text->append(block, got);
        if (text->size() > kLayoutFileMaximum) {
            *error = too_large("standard input");
            return false;
        }
    }
    if (ferror(stdin)) {
        *error = "standard input: could not be read";
        return false;
    }
    return true;
}

}  // namespace

bool read_layout_source(const char* path, std::string* text, std::string* error) {
    text->clear();
    // text was cleared above, so standard input is appended to an empty string.
    if (std::string(path) == "-") return read_standard_input(text, error);
    // One byte more than the limit tells a file that is too large.
    std::vector<char> buffer(kLayoutFileMaximum + 1);
    size_t size = 0;
    const char* kind = nullptr;
    const int read = host::operations.read_file(path, buffer.data(), buffer.size(), &size, &kind);
    if (read == host::kFileMissing) {
        *error = std::string(path) + ": could not be opened";
        return false;
    }
    if (read == host::kFileNotRegular) {
        *error = std::string(path) + ": not a regular file (" + (kind ? kind : "unknown") + ")";
        return false;
    }
    // A read that fills the extra byte lands here.
    if (size > kLayoutFileMaximum) {
        *error = too_large(path);
        return false;
    }
    text->assign(buffer.data(), size);
    return true;
}
