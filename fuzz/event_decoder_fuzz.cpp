// Fuzzes the event message decoder with arbitrary texts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "follow/event_decoder.h"
#include "platform/warning.h"
#include "text/console.h"

// A cut message's alert goes to the host's system log; the fuzzer has no
// host, and the decoder's result is what it checks.
void qz_alert(const char*, ...) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* sink = fopen("/dev/null", "w");
    qz_out = sink;
    std::string text(reinterpret_cast<const char*>(data), size);
    Event event;
    decode_event_message(text.c_str(), &event);
    return 0;
}
