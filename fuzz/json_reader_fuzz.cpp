// The quick scenario reader against the general JSON parser: whatever the
// quick one reads, the general one must read to the very same document
// (types, key order, values); a difference is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/json_identical.h"
#include "sim/json_reader.h"

using qzsim::Json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json plain;
    if (!qzsim::read_plain_json(text, 64, &plain)) return 0;
    Json general;
    try {
        general = Json::parse(text);
    } catch (const Json::exception&) {
        __builtin_trap();  // read what the general parser refuses
    }
    if (!qzsim::identical_json(plain, general)) __builtin_trap();
    return 0;
}
