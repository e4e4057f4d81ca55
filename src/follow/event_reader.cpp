#include "follow/event_reader.h"

#include <cstring>

#include "platform/kx_api.h"

namespace {

constexpr int kMessageWideUnits = kMessageBufferBytes / 2;

bool landing_empty(const char* landing) { return landing[0] == '\0' && landing[1] == '\0'; }

int decode_message(const char* landing, Event* event) {
    static char text[kMessageBufferBytes];
    // A message that fills the whole room still ends inside it.
    memcpy(text, landing, sizeof text);
    text[kMessageBufferBytes - 2] = '\0';
    text[kMessageBufferBytes - 1] = '\0';
    kx::kx_w_to_s_copy(text, text);
    // A message as long as the room was cut by it: its end may be missing.
    const bool cut = strlen(text) >= static_cast<size_t>(kMessageWideUnits - 1);
    return decode_event_message(text, event, cut);
}

}  // namespace

int decode_landed(const char* landing, Event* event) {
    return landing_empty(landing) ? 0 : decode_message(landing, event);
}

void clear_landing(char* landing) { memset(landing, 0, kMessageBufferBytes); }

int read_event(ControllerGroup* group, uint32_t* sequence, Event* event, char* landing) {
    clear_landing(landing);
    int result = kx::KX_ApiGetUserMessage(group, landing, kMessageWideUnits, sequence, 1);
    if (result != kKxUserMessage) return result;
    return decode_message(landing, event) ? kKxUserMessage : 0;
}
