// Fuzzes the event message decoder with arbitrary texts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "follow/event_decoder.h"
#include "text/console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* sink = fopen("/dev/null", "w");
    qz_out = sink;
    std::string text(reinterpret_cast<const char*>(data), size);
    Event event;
    decode_event_message(text.c_str(), &event);
    return 0;
}
