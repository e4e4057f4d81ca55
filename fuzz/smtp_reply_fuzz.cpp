// Fuzzes the SMTP reply reader: arbitrary server bytes in arbitrary
// segments (the first byte of the input sets the segment size).
#include <cstddef>
#include <cstdint>

#include "follow/smtp_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t step = data[0] % 16 + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t left = size - 1;
    SmtpReplyReader reader;
    smtp_reply_begin(&reader);
    while (left > 0) {
        size_t n = left < step ? left : step;
        size_t taken = smtp_reply_feed(&reader, bytes, n);
        if (taken > n) __builtin_trap();
        bytes += taken;
        left -= taken;
        if (reader.complete) {
            smtp_reply_matches(&reader, "250");
            smtp_reply_begin(&reader);
        }
    }
    return 0;
}
