// Feeds arbitrary bytes to the SMART decoders: the first byte chooses the
// log (0..6), the rest is the data the library would have returned, of any
// length. The decoders must read nothing beyond it and always finish.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "text/console.h"
#include "report/smart_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* sink = fopen("/dev/null", "w");
    if (size == 0 || sink == nullptr) return 0;
    qz_out = sink;
    print_smart_log(data[0] % 7, data + 1, size - 1);
    return 0;
}
