/*
 * Holds the host table that command code calls through. It starts as the native host and
 * use_native_host puts it back. It also gives the shared entries that several hosts plug into
 * their own tables.
 */
#include <cstdio>

#include "platform/host.h"
#include "platform/host_select.h"

namespace host {

Operations operations = kNativeHost;

const char kProgramsAtCap[] = "too many programs running";

void use_native_host() { operations = kNativeHost; }

int system_directory_volume(SystemVolumes* volumes) {
    constexpr unsigned kRoom = 256;
    char directory[kRoom] = {};
    const unsigned length = operations.system_directory(directory, kRoom);
    // A length above kRoom is the room the directory would need, so nothing usable was written; a
    // zero length or an empty first character also yields no volume.
    if (length == 0 || length > kRoom || directory[0] == '\0') return 0;
    volumes->count = 1;
    snprintf(volumes->names[0], sizeof volumes->names[0], "%c:", directory[0]);
    return 1;
}

void stay_silent() {}

void no_reading_view() {}

}  // namespace host
