/*
 * Reads the scenario file without taking the lock and prints what qzsim's events and log commands
 * show: each group's pending events, then every system event log record decoded next to its hex. A
 * missing file is not an error here (load returns false and an empty view is printed), while a
 * file that can't be used raises a scenario fault that main reports. Each record is the lower-case
 * hex of 44 bytes, read as little-endian 32-bit words.
 */
#include "sim/qzsim/records.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "sim/event_queue.h"
#include "sim/scenario.h"
#include "sim/state_file.h"

namespace {

using qzsim::Json;

// The layout the decoder reads: the code at byte 0, a second copy of it at 4, a two-byte count at
// 8, and eight 32-bit arguments from 12 to 44.
constexpr size_t kRecordBytes = 44;

// Fails on an odd length, on more than `room` bytes or on a pair that is not hex; *size is set
// only on success.
bool hex_bytes(const std::string& hex, uint8_t* out, size_t room, size_t* size) {
    if (hex.size() % 2 != 0 || hex.size() / 2 > room) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        char pair[3] = {hex[i], hex[i + 1], '\0'};
        char* end = nullptr;
        unsigned long v = strtoul(pair, &end, 16);
        if (*end != '\0') return false;
        out[i / 2] = static_cast<uint8_t>(v);
    }
    *size = hex.size() / 2;
    return true;
}

// Little-endian: the bytes 12 04 00 00 give 0x412.
uint32_t u32_at(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Loads the scenario without taking the lock: writers replace the file
// whole, so a read sees one state or the next.
bool load(Json* doc) {
    std::string reason;
    int loaded = qzsim::load_scenario_file(qzsim::scenario_path(), doc, &reason);
    if (loaded < 0) qzsim::scenario_fault(qzsim::scenario_path(), reason);
    return loaded > 0;
}

// Status 2, as main's bad input gives.
int refuse_extra() {
    printf("qzsim: this command takes no argument\n");
    return 2;
}

void print_log(const Json& doc) {
    const Json* log = doc.contains("event_log") ? &doc["event_log"] : nullptr;
    size_t count = log != nullptr ? log->size() : 0;
    printf("system event log: %zu record%s\n", count, count == 1 ? "" : "s");
    for (size_t i = 0; i < count; ++i) {
        std::string hex = (*log)[i].is_string() ? (*log)[i].get<std::string>() : "";
        printf("  %zu: %s\n     %s\n", i + 1, decode_event_log_record(hex).c_str(), hex.c_str());
    }
}

}  // namespace

std::string decode_event_log_record(const std::string& hex) {
    // One byte of room more than a record: a longer string is refused by hex_bytes, a 45-byte one
    // by the size check.
    uint8_t r[kRecordBytes + 1];
    size_t size = 0;
    if (!hex_bytes(hex, r, sizeof r, &size) || size != kRecordBytes)
        return "not a 44-byte record";
    uint32_t code = u32_at(r);
    char line[256];
    // Severity is the top two bits and number the low 16, so 0xc1e00412 gives severity 3 and
    // number 0x412, that is 1042.
    int n = snprintf(line, sizeof line,
                     "code 0x%08" PRIx32 "%s severity %" PRIu32 " number %" PRIu32
                     " count %u arguments",
                     code, u32_at(r + 4) == code ? "" : " (second code differs)", code >> 30,
                     code & 0xFFFFu, static_cast<unsigned>(r[8] | r[9] << 8));
    std::string out(line, static_cast<size_t>(n));
    for (int i = 0; i < 8; ++i) out += " " + std::to_string(u32_at(r + 12 + 4 * i));
    return out;
}

int qzsim_print_events(bool extra) {
    if (extra) return refuse_extra();
    Json doc;
    // With no scenario file yet there is nothing queued, so this still exits 0.
    if (!load(&doc)) {
        printf("no scenario file yet: no events\n");
        return 0;
    }
    if (doc.contains("groups")) {
        for (const Json& g : doc["groups"]) {
            const std::vector<std::string> events =
                qzsim::pending_events(qzsim::resolve_state_path(qzsim::scenario_path()), g);
            size_t count = events.size();
            printf("controller group %" PRId64 ": %zu pending event%s\n",
                   g.value("group_id", static_cast<int64_t>(0)), count, count == 1 ? "" : "s");
            for (const std::string& e : events) printf("  %s\n", e.c_str());
        }
    }
    print_log(doc);
    return 0;
}

int qzsim_print_log(bool extra) {
    if (extra) return refuse_extra();
    Json doc;
    if (load(&doc)) print_log(doc);
    else printf("system event log: 0 records\n");
    return 0;
}
