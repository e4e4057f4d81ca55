#include "follow/event_reader.h"

#include <cstring>

#include "platform/kx_api.h"

namespace {

constexpr int kMessageBufferBytes = 8192;
constexpr int kMessageWideUnits = 4096;

}  // namespace

int read_event(ControllerGroup* group, uint32_t* sequence, Event* event) {
    static char buffer[kMessageBufferBytes];
    memset(buffer, 0, sizeof buffer);
    int result = kx::KX_ApiGetUserMessage(group, buffer, kMessageWideUnits, sequence, 1);
    if (result != kKxUserMessage) return result;
    // A message that fills the whole buffer still ends inside it.
    buffer[kMessageBufferBytes - 2] = '\0';
    buffer[kMessageBufferBytes - 1] = '\0';
    kx::kx_w_to_s_copy(buffer, buffer);
    return decode_event_message(buffer, event) ? kKxUserMessage : 0;
}
