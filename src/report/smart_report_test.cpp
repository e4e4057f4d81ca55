// SMART decoders against golden files: each case builds a small buffer by
// the logs' documented byte positions and compares the whole printout with
// src/report/testdata/smart/<case>.golden. scripts/update-smart-goldens.sh
// rewrites the goldens (and the same buffers as fuzz seeds) from the code;
// read the diff before committing.

#include "report/smart_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "support/capture_output.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes data_area() { return Bytes(8192, 0); }

void put(Bytes& b, size_t offset, std::initializer_list<uint8_t> values) {
    for (uint8_t v : values) b.at(offset++) = v;
}

// A command data structure (12 bytes) at `at`: registers, then a timestamp.
void put_command(Bytes& b, size_t at, uint8_t command, uint8_t lba_low, uint32_t ms) {
    put(b, at, {0x00, 0x00, 0x08, lba_low, 0x4f, 0xc2, 0x40, command, static_cast<uint8_t>(ms),
                static_cast<uint8_t>(ms >> 8), static_cast<uint8_t>(ms >> 16),
                static_cast<uint8_t>(ms >> 24)});
}

// An error data structure (30 bytes) at `at`.
void put_error(Bytes& b, size_t at, uint8_t lba_low, uint8_t state, uint16_t hours) {
    put(b, at, {0x00, 0x40, 0x08, lba_low, 0x4f, 0xc2, 0x40, 0x51});
    for (int i = 0; i < 19; ++i) b.at(at + 8 + i) = static_cast<uint8_t>(0xa0 + i);
    put(b, at + 27, {state, static_cast<uint8_t>(hours), static_cast<uint8_t>(hours >> 8)});
}

// A whole error log entry (90 bytes) at `at`: two commands, then the error.
void put_entry(Bytes& b, size_t at, uint8_t lba_low, uint8_t state, uint16_t hours) {
    put_command(b, at + 24, 0xb0, 0x00, 0x00123456);
    put_command(b, at + 48, 0xc8, lba_low, 0x00123490);
    put_error(b, at + 60, lba_low, state, hours);
}

Bytes log_directory() {
    Bytes b = data_area();
    put(b, 0, {0x01, 0x00});
    put(b, 2, {0x01, 0x00});   // address 1
    put(b, 4, {0x05, 0x00});   // address 2
    put(b, 6, {0x10, 0x00});   // address 3
    put(b, 8, {0x63, 0x00});   // address 4: not printed
    put(b, 12, {0x01, 0x00});  // address 6
    put(b, 14, {0x02, 0x00});  // address 7
    return b;
}

// Index 2 still prints all five entries; the second stopped in state 0x3A.
Bytes summary_index_2() {
    Bytes b = data_area();
    put(b, 0, {0x01, 0x02});
    put_entry(b, 2, 0x11, 0x01, 0x0102);
    put_entry(b, 2 + 90, 0x22, 0x3a, 0x0203);
    put(b, 452, {0x2c, 0x01});  // 300 errors
    return b;
}

// Descriptor 1 in progress (0xF9), 2 failed on the read element (0x70),
// 3 passed with only its timestamp set; the index is byte 508.
Bytes self_test_statuses() {
    Bytes b = data_area();
    put(b, 0, {0x01, 0x00});
    put(b, 2, {0x02, 0xf9, 0x10, 0x27, 0x00});
    put(b, 2 + 24, {0x01, 0x70, 0x0f, 0x27, 0x5a, 0x78, 0x56, 0x34, 0x12});
    put(b, 2 + 48 + 2, {0x05, 0x00});
    put(b, 508, {0x03});
    return b;
}

// Index 7: sector 1's five entries (the third data structure empty) and
// sector 2's first two; the third entry of sector 2 is never reached.
Bytes comprehensive_index_7() {
    Bytes b = data_area();
    put(b, 0, {0x01, 0x07});
    put(b, 452, {0x07, 0x00});
    for (int e = 0; e < 5; ++e)
        if (e != 2) put_entry(b, 2 + 90 * e, static_cast<uint8_t>(0x10 + e), 0x3a, 100);
    for (int e = 0; e < 3; ++e) put_entry(b, 512 + 2 + 90 * e, static_cast<uint8_t>(0x60 + e), 0x40, 200);
    return b;
}

void put_ext_entry(Bytes& b, size_t at, uint8_t lba_low, uint16_t hours) {
    // Command 4: sector count 1 (low 0x01, high 0x00) prints 0x0100.
    put(b, at + 54, {0x00, 0x34, 0x12, 0x01, 0x00, lba_low, 0x02, 0x03, 0x04, 0x05, 0x06, 0x40,
                     0x25, 0x00, 0x78, 0x56, 0x34, 0x12});
    put(b, at + 90, {0x00, 0x40, 0x01, 0x00, lba_low, 0x02, 0x03, 0x04, 0x05, 0x06, 0x40, 0x51});
    for (int i = 0; i < 19; ++i) b.at(at + 90 + 12 + i) = static_cast<uint8_t>(i);
    put(b, at + 90 + 31, {0x30, static_cast<uint8_t>(hours), static_cast<uint8_t>(hours >> 8)});
}

// Data structures numbered 1..4 in sector 1 and 5..8 in sector 2; index 6.
Bytes extended_two_sectors() {
    Bytes b = data_area();
    put(b, 0, {0x01, 0x00, 0x06, 0x00});
    put(b, 500, {0x06, 0x00});
    for (int s = 0; s < 2; ++s)
        for (int e = 0; e < 4; ++e)
            put_ext_entry(b, 512 * s + 4 + 124 * e, static_cast<uint8_t>(0x10 * s + e), 300);
    return b;
}

Bytes extended_self_tests() {
    Bytes b = data_area();
    put(b, 0, {0x01, 0x00, 0x02, 0x00});
    put(b, 4, {0x01, 0x00, 0x20, 0x4e, 0x00});
    put(b, 4 + 26, {0x02, 0x74, 0x21, 0x4e, 0x41, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11});
    return b;
}

// A 32-bit threshold at byte 362 + 4i for entry i.
void put_attribute(Bytes& b, int i, uint8_t id, uint8_t current, uint32_t threshold) {
    put(b, 2 + 12 * i, {id, 0x33, 0x00, current, current, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00});
    put(b, 362 + 4 * i, {static_cast<uint8_t>(threshold), static_cast<uint8_t>(threshold >> 8), 0, 0});
}

// Named and unknown ids, an empty entry, a crossed and a zero threshold,
// and the temperature's signed byte (0xDE is -34).
Bytes attributes() {
    Bytes b = data_area();
    put(b, 0, {0x10, 0x00});
    put_attribute(b, 0, 1, 100, 6);
    put_attribute(b, 1, 5, 36, 36);
    put_attribute(b, 3, 194, 0xde, 0);
    put_attribute(b, 4, 194, 30, 40);
    put_attribute(b, 5, 250, 99, 0);
    put_attribute(b, 29, 197, 37, 36);
    return b;
}

struct GoldenCase {
    const char* name;
    int log;
    std::function<Bytes()> build;
};

const GoldenCase kGoldenCases[] = {
    {"log_directory", 0, log_directory},
    {"summary_index_2", 1, summary_index_2},
    {"self_test_statuses", 2, self_test_statuses},
    {"comprehensive_index_7", 3, comprehensive_index_7},
    {"extended_two_sectors", 4, extended_two_sectors},
    {"extended_self_tests", 5, extended_self_tests},
    {"attributes", 6, attributes},
};

// The repository's top directory.
std::string source_root() {
    const char* source = getenv("QZADM_TEST_SOURCE");
    if (source != nullptr) return source;
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
}

std::string golden_path(const char* name) {
    return source_root() + "/src/report/testdata/smart/" + name + ".golden";
}

// The fuzz target's seed of a case: the log number, then the buffer
// without its trailing zeros.
void write_fuzz_seed(const GoldenCase& c, const Bytes& b) {
    size_t used = b.size();
    while (used > 0 && b[used - 1] == 0) --used;
    std::ofstream out(source_root() + "/fuzz/corpus/smart_report/" + c.name + ".bin",
                      std::ios::binary);
    out.put(static_cast<char>(c.log));
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(used));
}

std::string printout(int log, const Bytes& b) {
    CaptureOutput capture;
    print_smart_log(log, b.data(), b.size());
    return capture.text();
}

class SmartGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(SmartGolden, PrintoutMatchesGolden) {
    const GoldenCase& c = GetParam();
    const Bytes bytes = c.build();
    const std::string text = printout(c.log, bytes);
    const std::string path = golden_path(c.name);
    if (getenv("QZADM_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << text;
        write_fuzz_seed(c, bytes);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "missing golden " << path << " (run scripts/update-smart-goldens.sh)";
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(golden.str(), text) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Logs, SmartGolden, ::testing::ValuesIn(kGoldenCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct AbsentCase {
    const char* name;
    int log;
    Bytes bytes;  // the header bytes at offset 0 (and the index where it lies apart)
    size_t index_at;
    uint8_t index;
    const char* line;
};

const char* const kNoLog[] = {
    "Device reports no SMART Log Directory, or not supported.\n",
    "Device reports no Summary SMART Error log, or not supported.\n",
    "Device reports no SMART Self-Test log, or not supported.\n",
    "Device reports no Comprehensive SMART Error log, or not supported.\n",
    "Device reports no Extended Comprehensive SMART Error log, or not supported.\n",
    "Device reports no SMART Extended Self-Test log, or not supported.\n",
    "Device reports no SMART Attribute values, or not supported.\n",
};

const AbsentCase kAbsentCases[] = {
    {"directory_version_0", 0, {0x00, 0x00}, 0, 0, kNoLog[0]},
    {"directory_version_low_ff", 0, {0xff, 0x01}, 0, 0, kNoLog[0]},
    {"summary_version_ff", 1, {0xff, 0x01}, 0, 0, kNoLog[1]},
    {"summary_index_0", 1, {0x01, 0x00}, 0, 0, kNoLog[1]},
    {"self_test_revision_0", 2, {0x00, 0x00}, 508, 1, kNoLog[2]},
    {"self_test_index_0", 2, {0x01, 0x00}, 508, 0, kNoLog[2]},
    {"comprehensive_index_0", 3, {0x01, 0x00}, 0, 0, kNoLog[3]},
    {"comprehensive_version_ff", 3, {0xff, 0x03}, 0, 0, kNoLog[3]},
    {"extended_index_0", 4, {0x01, 0x00, 0x00, 0x00}, 0, 0, kNoLog[4]},
    {"extended_version_0", 4, {0x00, 0x00, 0x01, 0x00}, 0, 0, kNoLog[4]},
    {"ext_self_test_index_0", 5, {0x01, 0x00, 0x00, 0x00}, 0, 0, kNoLog[5]},
    {"ext_self_test_version_ff", 5, {0xff, 0x00, 0x01, 0x00}, 0, 0, kNoLog[5]},
    {"attributes_revision_0", 6, {0x00, 0x00, 0x01}, 0, 0, kNoLog[6]},
    {"attributes_revision_low_ff", 6, {0xff, 0x00, 0x01}, 0, 0, kNoLog[6]},
};

class SmartAbsent : public ::testing::TestWithParam<AbsentCase> {};

TEST_P(SmartAbsent, PrintsOnlyTheNotPresentLine) {
    const AbsentCase& c = GetParam();
    Bytes b = data_area();
    for (size_t i = 0; i < c.bytes.size(); ++i) b[i] = c.bytes[i];
    if (c.index_at != 0) b[c.index_at] = c.index;
    EXPECT_EQ(c.line, printout(c.log, b));
}

INSTANTIATE_TEST_SUITE_P(Logs, SmartAbsent, ::testing::ValuesIn(kAbsentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A buffer shorter than the log reads as zeros beyond its end: the index
// walk of a one-sector comprehensive log runs on through empty sectors.
TEST(SmartShortBuffer, BytesBeyondTheLengthReadAsZero) {
    Bytes b = comprehensive_index_7();
    b.resize(512);
    const std::string text = printout(3, b);
    EXPECT_NE(std::string::npos, text.find(" - SECTOR 16: Error Log Entry Structure 5\n"));
    EXPECT_EQ(std::string::npos, text.find("Error Data Structure 6\n"));
    EXPECT_EQ("", printout(7, b));
}

}  // namespace
