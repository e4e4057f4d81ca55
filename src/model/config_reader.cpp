// Fetching the current group's configuration string from the library.
// Kept apart from the parser so that the parser can be built and fuzzed
// without the library binding and the command front end.
#include <cstring>

#include "model/config_parser.h"
#include "text/console.h"
#include "platform/kx_api.h"

namespace {

// The library fills this with the text. It need not NUL-terminate a text
// that fills the whole buffer: the parser stops at the buffer's end.
char config_buffer[kConfigBufferSize];

}  // namespace

int fetch_config_snapshot(const ControllerGroup* group, ConfigSnapshot* snapshot) {
    snapshot->controller_count = 0;
    snapshot->disk_count = 0;
    snapshot->array_count = 0;

    // A stale text must never be parsed again if the library reports
    // success without writing anything.
    config_buffer[0] = '\0';
    int result = kx::KX_ApiGetCoreConfigString(const_cast<ControllerGroup*>(group), config_buffer,
                                               static_cast<int>(kConfigBufferSize), 0, 0, 1);
    if (result != kKxSuccess) return kConfigUnreadable;
    return parse_config_text(snapshot, config_buffer, kConfigBufferSize);
}

int read_config_snapshot(const ControllerGroup* group, ConfigSnapshot* snapshot) {
    const int result = fetch_config_snapshot(group, snapshot);
    if (result == kConfigUnreadable) {
        qz_printf("Could not open device\n");
        return 0;
    }
    return result;
}
