/*
 * Builds the path of qzadm.cfg in the current directory, reads the whole file through the host
 * into one buffer, refuses a file that is missing, not regular or too large, and only then clears
 * the file's fields and applies its text.
 */
#include "follow/mail_config.h"

#include <cstdio>

#include "text/console.h"
#include "platform/host.h"
#include "platform/process.h"
#include "platform/warning.h"

namespace {

// The largest file read; a larger one is refused rather than half applied.
constexpr size_t kFileRoom = 65536;

}  // namespace

int read_mail_config(FollowState* state) {
    char directory[kFollowTextRoom];
    if (!current_directory(directory, sizeof directory)) {
        // A path cut to fit would name another directory's file.
        qz_printf("current directory is longer than %d characters: no config file read\n",
                  kFollowTextRoom - 1);
        return 0;
    }
    char path[kFollowTextRoom + 16];
    snprintf(path, sizeof path, "%s%cqzadm.cfg", directory, kDirectorySeparator);

    // The 64 KiB buffer is static, kept off the stack and reused by every call.
    static char text[kFileRoom];
    size_t size = 0;
    const char* kind = "";
    int read = host::operations.read_file(path, text, sizeof text, &size, &kind);
    if (read != host::kFileRead) {
        qz_printf("config file %s not found\n", path);
        if (read == host::kFileNotRegular) qz_warn("%s is %s, not a regular file", path, kind);
        return 0;
    }
    // A size beyond the buffer's room is taken as a file too large to apply.
    if (size > sizeof text) {
        qz_printf("config file %s is larger than %zu bytes\n", path, sizeof text);
        return 0;
    }
    // The fields are cleared only after a successful read, so a failed read leaves the earlier
    // values in place.
    state->mail_address[0] = '\0';
    state->mail_server[0] = '\0';
    state->program[0] = '\0';
    apply_mail_config_text(text, size, state);
    return 1;
}
