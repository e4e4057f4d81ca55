// The quick scenario reader against the general JSON parser: whatever the
// quick one reads, the general one must read to the very same document
// (types, key order, values), and a document that the reader calls free of
// control characters must be so; a difference is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/json_identical.h"
#include "sim/json_reader.h"

using qzsim::Json;

namespace {

bool has_control(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

bool control_free(const Json& v) {
    if (v.is_string()) return !has_control(v.get_ref<const std::string&>());
    if (v.is_array()) {
        for (const Json& e : v)
            if (!control_free(e)) return false;
    } else if (v.is_object()) {
        for (const auto& item : v.items())
            if (has_control(item.key()) || !control_free(item.value())) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json plain;
    bool said_control_free = false;
    if (!qzsim::read_plain_json(text, 64, &plain, &said_control_free)) return 0;
    Json general;
    try {
        general = Json::parse(text);
    } catch (const Json::exception&) {
        __builtin_trap();  // read what the general parser refuses
    }
    if (!qzsim::identical_json(plain, general)) __builtin_trap();
    // The reader may only err on the safe side: a value that a repeated
    // key replaced still counts against it.
    if (said_control_free && !control_free(general)) __builtin_trap();
    return 0;
}
