// Feeds arbitrary bytes to the configuration parser as a text without a
// terminating NUL, then runs the snapshot queries over what it read and
// checks that the snapshot still keeps within its tables. The same text
// with a NUL behind it and more records after that must give the same
// result, messages, host limit and snapshot: the text ends at its bound
// or its first NUL, and nothing behind either is read. The start of the
// input, up to a NUL or blank, is also a token for the number readers,
// which must read it as sscanf's "%d", "0x%x" and "%f" do.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/config_numbers.h"
#include "model/config_parser.h"
#include "model/queries.h"
#include "platform/console.h"

namespace {

// Reused by every input, like the tool's own snapshot: fields that a text
// does not supply keep what earlier inputs left in them. The second read
// starts each input equal to it, as both end every input equal.
ConfigSnapshot snapshot;
ConfigSnapshot ended_snapshot;

// Records that would change the snapshot and the host limit if they were
// read.
constexpr char kPastTheEnd[] =
    "PD: 9 TY: Disk ST: LATE ID: 0x9 NM: LATE CD: 0 CH: 0 RT: 0 HD: 99 FE: 0x0 GS: Y SI: 0x1 LS: 0x1 "
    "TS: 0x1 MO: m SN: s FW: f PT: 0x0 CD: 3 CN: LATE CSN: 0x1 BB: b MX: 0x400000 NP: 1 VI: 0x1 DI: 0x1 "
    "LD: 3 ST: LATE ID: 0x9 NM: LATE OSN: 0 RT: 0 HD: 99 SI: 0x1 1ST: 1 2ND: 1 CA: WB TY: RAID1 GE: 0x0 "
    "TPST: a TPSI: b TPC: 1 TP: 1 TTY: t TST: s DS: 0 PRE: 0 AT: 0x0 RC: 0 CF: 0x0 CT: 0x0 DP: d";

// One read of the text with its messages and host limit; the limit starts
// from `limit` and is left as it was.
struct Read {
    int result;
    uint32_t limit;
    char* messages;
    size_t message_length;
};

Read read_text(ConfigSnapshot* target, const char* text, size_t size, uint32_t limit) {
    Read read{};
    FILE* const saved_out = qz_out;
    FILE* messages = open_memstream(&read.messages, &read.message_length);
    if (messages == nullptr) __builtin_trap();
    qz_out = messages;
    const uint32_t saved_limit = os_size_limit_mb;
    os_size_limit_mb = limit;
    read.result = parse_config_text(target, text, size);
    read.limit = os_size_limit_mb;
    os_size_limit_mb = saved_limit;
    fclose(messages);
    qz_out = saved_out;
    return read;
}

// The text ended by its bound and the same text ended by a NUL agree.
void check_both_ends(const uint8_t* data, size_t size) {
    const uint32_t limit = os_size_limit_mb;
    Read bounded = read_text(&snapshot, reinterpret_cast<const char*>(data), size, limit);
    char* const ended_text = static_cast<char*>(malloc(size + 1 + sizeof kPastTheEnd));
    if (ended_text == nullptr) __builtin_trap();
    memcpy(ended_text, data, size);
    ended_text[size] = '\0';
    memcpy(ended_text + size + 1, kPastTheEnd, sizeof kPastTheEnd);
    Read ended = read_text(&ended_snapshot, ended_text, size + 1 + sizeof kPastTheEnd, limit);
    free(ended_text);
    if (bounded.result != ended.result || bounded.limit != ended.limit) __builtin_trap();
    if (bounded.message_length != ended.message_length ||
        memcmp(bounded.messages, ended.messages, bounded.message_length) != 0)
        __builtin_trap();
    // A read writes no array past its count: the bytes up to there hold
    // everything either read wrote.
    if (snapshot.array_count != ended_snapshot.array_count) __builtin_trap();
    const size_t written =
        offsetof(ConfigSnapshot, arrays) + static_cast<size_t>(snapshot.array_count) * sizeof(ArrayRecord);
    if (memcmp(&snapshot, &ended_snapshot, written) != 0) __builtin_trap();
    free(bounded.messages);
    free(ended.messages);
    os_size_limit_mb = bounded.limit;
}

template <size_t N>
void check_text(const char (&field)[N]) {
    if (memchr(field, '\0', N) == nullptr) __builtin_trap();
}

void check_snapshot(const ConfigSnapshot& s) {
    if (s.controller_count < 0 || s.controller_count > kMaxControllers) __builtin_trap();
    if (s.disk_count < 0 || s.disk_count > kMaxDiskSlots) __builtin_trap();
    if (s.array_count < 0 || s.array_count > kMaxArrays) __builtin_trap();
    for (const ControllerRecord& c : s.controllers) {
        check_text(c.model);
        check_text(c.bios_version);
        check_text(c.bus_name);
    }
    for (const DiskRecord& d : s.disks) {
        check_text(d.type);
        check_text(d.state);
        check_text(d.device_name);
        check_text(d.serial_number);
        check_text(d.model);
        check_text(d.firmware);
    }
    for (int i = 0; i < s.array_count; ++i) {
        const ArrayRecord& a = s.arrays[i];
        if (a.layout_count < 0 || a.layout_count > kMaxLayouts) __builtin_trap();
        for (const ArrayLayout& l : a.layouts) {
            if (l.spare_count < 0 || l.spare_count > kMaxSpares) __builtin_trap();
            check_text(l.device_name);
            check_text(l.state);
            check_text(l.raid_type);
            check_text(l.task_type);
            check_text(l.task_status);
            check_text(l.display_name);
            for (const ElementRecord& e : l.elements) check_text(e.error);
        }
    }
}

void run_queries(const ConfigSnapshot& s) {
    for (int i = 0; i < s.disk_count; ++i) {
        int number = s.disks[i].number;
        find_disk_index_checked(&s, number);
        is_global_spare(&s, number);
        spare_size_check(&s, &number, 1, 1);
    }
    for (int i = 0; i < s.array_count; ++i) {
        const ArrayLayout& l = s.arrays[i].layouts[0];
        int n = l.number;
        array_number_by_id(&s, l.id);
        int element = l.first_count > 0 && l.second_count > 0 ? l.elements[0].disk_number : 0;
        is_member(&s, n, element);
        is_failed_member(&s, n, element);
        is_dedicated_spare(&s, n, l.spares[0].disk_number);
        task_active(&s, n);
        task_is_check(&s, n);
        task_is_check_bitmap(&s, n);
        is_hidden(&s, n);
        is_redundant(&s, n);
        any_layout_offline(&s, n);
        is_normal(&s, n);
        is_parity_or_striped_mirror(l.raid_type);
        char text[kSizeTextRoom];
        size_text_from_mb(l.size_sectors / 2048, text);
    }
}

void check_number_readers(const uint8_t* data, size_t size) {
    char token[kMaxTokenLength + 1];
    size_t length = 0;
    while (length < size && length < kMaxTokenLength && data[length] != '\0' && data[length] != ' ') {
        token[length] = static_cast<char>(data[length]);
        ++length;
    }
    token[length] = '\0';

    int32_t decimal = 0;
    char* end = nullptr;
    const long expected_decimal = strtol(token, &end, 10);
    const bool decimal_read = end != token;
    if (read_config_decimal(token, length, &decimal) != decimal_read) __builtin_trap();
    if (decimal_read && decimal != static_cast<int32_t>(expected_decimal)) __builtin_trap();

    uint64_t hex = 0;
    bool hex_read = false;
    unsigned long long expected_hex = 0;
    if (token[0] == '0' && token[1] == 'x') {
        expected_hex = strtoull(token + 2, &end, 16);
        hex_read = end != token + 2;
    }
    if (read_config_hex(token, length, &hex) != hex_read) __builtin_trap();
    if (hex_read && hex != expected_hex) __builtin_trap();

    float number = 0.0f;
    float expected_number = 0.0f;
    const bool number_read = sscanf(token, "%f", &expected_number) == 1;
    if (read_config_float(token, length, &number) != number_read) __builtin_trap();
    if (number_read && memcmp(&number, &expected_number, sizeof number) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* sink = fopen("/dev/null", "w");
    if (sink != nullptr) qz_out = sink;
    // libFuzzer's buffer is exactly `size` bytes: a read past the text's
    // end is caught by the address sanitizer.
    check_both_ends(data, size);
    check_snapshot(snapshot);
    run_queries(snapshot);
    check_number_readers(data, size);
    return 0;
}
