// Feeds arbitrary bytes to the statistics text's reader as the buffer the
// library filled, with no NUL at its end: it must read nothing beyond it,
// always finish, and give only counts whose words are reduced and unique.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stat/controller_stats.h"

namespace {

bool reduced(const std::string& word) {
    if (word.empty() || word.front() == '_' || word.back() == '_') return false;
    for (const char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return word.find("__") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kStatsBufferRoom) return 0;
    // A copy of its own size, so that a read past the end is an overrun.
    std::vector<char> buffer(data, data + size);
    const std::vector<ControllerCount> counts = parse_controller_stats(buffer.data(), buffer.size());
    if (counts.size() > kMaxControllerCounts) __builtin_trap();
    for (size_t i = 0; i < counts.size(); ++i) {
        if (!reduced(counts[i].stat) || !reduced(counts[i].kind)) __builtin_trap();
        for (size_t j = 0; j < i; ++j)
            if (counts[j].stat == counts[i].stat && counts[j].kind == counts[i].kind) __builtin_trap();
    }
    return 0;
}
