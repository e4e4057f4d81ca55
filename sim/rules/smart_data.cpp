// SMART data built from a disk's model state. A healthy disk has a clean
// history: no logged errors, passed short and extended self-tests, and
// attributes well above their thresholds. A disk in state "SMART_Error"
// has logged read errors (uncorrectable, at the start of a bad stretch),
// a failed extended self-test and attributes past their thresholds. The
// disk's optional "smart" object adjusts the picture (power-on hours,
// temperature, a self-test in progress).
#include "sim/rules/smart_data.h"

#include <cstring>
#include <vector>

namespace qzsim {

namespace {

constexpr size_t kSector = 512;

// The disk's SMART picture.
struct SmartFacts {
    bool failing = false;
    int errors = 0;              // logged errors, newest last
    uint32_t power_on_hours = 0;
    int temperature = 0;
    int self_test_remaining = -1;  // percent left of a running self-test, -1 none
    uint64_t bad_lba = 0;
};

int smart_int(const SimDisk& disk, const char* key, int fallback) {
    if (!disk.extra.contains("smart") || !disk.extra["smart"].is_object()) return fallback;
    const Json& smart = disk.extra["smart"];
    return smart.contains(key) && smart[key].is_number_integer() ? smart[key].get<int>() : fallback;
}

SmartFacts smart_facts(const SimDisk& disk) {
    SmartFacts f;
    f.failing = disk.state == "SMART_Error";
    f.errors = f.failing ? 3 : 0;
    f.power_on_hours = static_cast<uint32_t>(smart_int(disk, "power_on_hours", 8760 + 731 * disk.number));
    f.temperature = smart_int(disk, "temperature", 30 + disk.number % 7);
    f.self_test_remaining = smart_int(disk, "self_test_remaining", -1);
    f.bad_lba = disk.size_sectors / 3 + 0x1234;
    return f;
}

struct Writer {
    uint8_t* data;
    size_t size;
    void u8(size_t at, uint64_t v) const {
        if (at < size) data[at] = static_cast<uint8_t>(v);
    }
    // `n` bytes of `v`, lowest first.
    void le(size_t at, uint64_t v, int n) const {
        for (int i = 0; i < n; ++i) u8(at + i, v >> (8 * i));
    }
};

void put_directory(const Writer& w) {
    w.le(0, 1, 2);
    const int sizes[][2] = {{1, 1}, {2, 5}, {3, 16}, {6, 1}, {7, 1}};
    for (const auto& s : sizes) w.le(2 * s[0], s[1], 2);
}

uint64_t error_lba(const SmartFacts& f, int k) { return f.bad_lba + 8 * static_cast<uint64_t>(k - 1); }

// A 28-bit command data structure: READ DMA of 8 sectors at `lba`.
void put_command(const Writer& w, size_t at, uint8_t command, uint64_t lba, uint32_t ms) {
    w.le(at + 2, 8, 1);
    w.le(at + 3, lba, 3);
    w.u8(at + 6, 0xE0 | ((lba >> 24) & 0x0F));
    w.u8(at + 7, command);
    w.le(at + 8, ms, 4);
}

// The error data structure of an uncorrectable read (error 0x40, status
// 0x51) while the disk was active.
void put_error(const Writer& w, size_t at, const SmartFacts& f, int k) {
    const uint64_t lba = error_lba(f, k);
    w.u8(at + 1, 0x40);
    w.u8(at + 2, 8);
    w.le(at + 3, lba, 3);
    w.u8(at + 6, 0xE0 | ((lba >> 24) & 0x0F));
    w.u8(at + 7, 0x51);
    w.u8(at + 27, 0x31);
    w.le(at + 28, f.power_on_hours - static_cast<uint32_t>(6 * (f.errors - k)), 2);
}

// One 90-byte error log entry: the three commands before the error, the
// last the failing read, then the error itself.
void put_error_entry(const Writer& w, size_t at, const SmartFacts& f, int k) {
    const uint32_t ms = 0x00A4C000u + 977u * static_cast<uint32_t>(k);
    put_command(w, at + 24, 0xCA, error_lba(f, k) + 0x400, ms - 40);
    put_command(w, at + 36, 0xC8, error_lba(f, k) - 8, ms - 12);
    put_command(w, at + 48, 0xC8, error_lba(f, k), ms);
    put_error(w, at + 60, f, k);
}

void put_error_log(const Writer& w, const SmartFacts& f, int sectors) {
    w.u8(0, 1);
    if (f.errors == 0) return;  // index 0: nothing logged
    w.u8(1, f.errors);
    w.le(452, f.errors, 2);
    for (int k = 1; k <= f.errors && k <= 5 * sectors; ++k) {
        const size_t sector = static_cast<size_t>((k - 1) / 5);
        put_error_entry(w, sector * kSector + 2 + 90 * ((k - 1) % 5), f, k);
    }
}

// The 48-bit forms: READ DMA EXT (0x25) commands and their error.
void put_ext_entry(const Writer& w, size_t at, const SmartFacts& f, int k) {
    const uint32_t ms = 0x00A4C000u + 977u * static_cast<uint32_t>(k);
    const uint64_t lbas[2] = {error_lba(f, k) - 8, error_lba(f, k)};
    for (int c = 0; c < 2; ++c) {
        const size_t cmd = at + 18 * (3 + c);
        w.le(cmd + 3, 8, 1);
        w.le(cmd + 5, lbas[c], 6);
        w.u8(cmd + 11, 0x40);
        w.u8(cmd + 12, 0x25);
        w.le(cmd + 14, ms - 12 * (1 - c), 4);
    }
    const size_t e = at + 90;
    w.u8(e + 1, 0x40);
    w.le(e + 2, 8, 1);
    w.le(e + 4, error_lba(f, k), 6);
    w.u8(e + 10, 0x40);
    w.u8(e + 11, 0x51);
    w.u8(e + 31, 0x31);
    w.le(e + 32, f.power_on_hours - static_cast<uint32_t>(6 * (f.errors - k)), 2);
}

void put_ext_error_log(const Writer& w, const SmartFacts& f) {
    w.u8(0, 1);
    w.le(2, f.errors, 2);
    w.le(500, f.errors, 2);
    for (int k = 1; k <= f.errors; ++k)
        put_ext_entry(w, static_cast<size_t>((k - 1) / 4) * kSector + 4 + 124 * ((k - 1) % 4), f, k);
}

// The self-tests run so far, oldest first: (test, status, hours).
struct SelfTest {
    uint8_t test;  // 1 short, 2 extended
    uint8_t status;
    uint32_t hours;
};

std::vector<SelfTest> self_tests(const SmartFacts& f) {
    std::vector<SelfTest> tests = {{2, 0x00, f.power_on_hours - 168}, {1, 0x00, f.power_on_hours - 24}};
    if (f.failing) tests.push_back({2, 0x74, f.power_on_hours - 2});
    if (f.self_test_remaining >= 0)
        tests.push_back({1, static_cast<uint8_t>(0xF0 | ((f.self_test_remaining / 10) & 0x0F)),
                         f.power_on_hours});
    return tests;
}

void put_self_test_log(const Writer& w, const SmartFacts& f, bool extended) {
    const std::vector<SelfTest> tests = self_tests(f);
    w.le(0, 1, extended ? 1 : 2);
    const size_t first = extended ? 4 : 2, width = extended ? 26 : 24;
    for (size_t i = 0; i < tests.size(); ++i) {
        const size_t at = first + width * i;
        w.u8(at, tests[i].test);
        w.u8(at + 1, tests[i].status);
        w.le(at + 2, tests[i].hours, 2);
        if ((tests[i].status >> 4) == 7) w.le(at + 5, f.bad_lba, extended ? 6 : 4);
    }
    if (extended)
        w.le(2, tests.size(), 2);
    else
        w.u8(508, tests.size());
}

struct AttributeModel {
    uint8_t id;
    uint8_t healthy;
    uint8_t failing;
    uint8_t threshold;
};

const AttributeModel kAttributes[] = {
    {1, 100, 100, 6},  {3, 97, 97, 0},   {4, 100, 100, 20}, {5, 100, 30, 36},  {7, 88, 88, 30},
    {9, 0, 0, 0},      {10, 100, 100, 97}, {12, 100, 100, 20}, {194, 0, 0, 0}, {196, 100, 28, 30},
    {197, 100, 100, 0}, {198, 100, 100, 0}, {199, 200, 200, 0},
};

void put_attributes(const Writer& w, const SmartFacts& f) {
    w.le(0, 0x0010, 2);
    int i = 0;
    for (const AttributeModel& a : kAttributes) {
        const size_t at = 2 + 12 * static_cast<size_t>(i);
        uint8_t current = f.failing ? a.failing : a.healthy;
        uint64_t raw = f.failing && (a.id == 5 || a.id == 196 || a.id == 197) ? 24 + a.id % 5 : 0;
        if (a.id == 9) {
            current = static_cast<uint8_t>(100 - f.power_on_hours / 8760 % 100);
            raw = f.power_on_hours;
        }
        if (a.id == 194) {
            current = static_cast<uint8_t>(f.temperature);
            raw = static_cast<uint64_t>(f.temperature);
        }
        w.u8(at, a.id);
        w.le(at + 1, 0x0033, 2);
        w.u8(at + 3, current);
        w.u8(at + 4, current);
        w.le(at + 5, raw, 6);
        w.le(362 + 4 * static_cast<size_t>(i), a.threshold, 4);
        ++i;
    }
}

}  // namespace

bool fill_smart_data(const SimDisk& disk, int code, uint8_t* data, size_t size) {
    if (code < kSmartFirstCode || code > kSmartLastCode || data == nullptr) return false;
    memset(data, 0, size);
    const Writer w{data, size};
    const SmartFacts f = smart_facts(disk);
    switch (code - kSmartFirstCode) {
        case 0: put_directory(w); break;
        case 1: put_error_log(w, f, 1); break;
        case 2: put_self_test_log(w, f, false); break;
        case 3: put_error_log(w, f, 5); break;
        case 4: put_ext_error_log(w, f); break;
        case 5: put_self_test_log(w, f, true); break;
        default: put_attributes(w, f); break;
    }
    return true;
}

}  // namespace qzsim
