// Fuzzes the qzadm.cfg reader with arbitrary file contents.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "follow/mail_config.h"
#include "platform/warning.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* quiet = fopen("/dev/null", "w");  // the warnings of long lines and keys
    if (quiet != nullptr) qz_err = quiet;
    static FollowState state;
    reset_follow_state(&state);
    apply_mail_config_text(reinterpret_cast<const char*>(data), size, &state);
    // Every field stays a terminated text within its room.
    if (memchr(state.program, '\0', sizeof state.program) == nullptr) __builtin_trap();
    return 0;
}
