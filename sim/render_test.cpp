#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/model.h"

namespace {

using qzsim::SimModel;

constexpr int64_t kNow = 1700000000;

SimModel model_with_disks(int count) {
    SimModel m;
    m.controllers.resize(1);
    for (int i = 1; i <= count; ++i) {
        qzsim::SimDisk d;
        d.number = i;
        d.name = "PD" + std::to_string(i);
        d.id = 0x1000 + static_cast<uint64_t>(i);
        d.size_sectors = 976773168;
        d.model = "QZ Disk 1TB";
        d.serial = "SN" + std::to_string(100000 + i);
        d.firmware = "FW1.0";
        m.disks.push_back(d);
    }
    return m;
}

std::string printed(const char* format, uint64_t v) {
    char text[64];
    snprintf(text, sizeof text, format, v);
    return text;
}

// Hex numbers of every length, plain and zero-padded to 12 digits, read
// as printf writes them.
TEST(RenderConfig, HexNumbersAsPrintfWritesThem) {
    const uint64_t values[] = {0,           1,           0xf,         0x10,
                               0xff,        0x100,       0xfff,       0x1000,
                               0xabcdef,    0xffffffff,  0x100000000, 0xffffffffffff,
                               0x1000000000000, 0x8000000000000000, UINT64_MAX};
    for (uint64_t v : values) {
        SimModel m = model_with_disks(1);
        m.disks[0].id = v;
        m.controllers[0].serial = v;
        const std::string text = qzsim::render_config(m, nullptr, kNow);
        EXPECT_NE(text.find(printed(" ID: 0x%" PRIx64 " NM: PD1 ", v)), std::string::npos) << text;
        EXPECT_NE(text.find(printed(" SN: %012" PRIx64 " FW: ", v)), std::string::npos) << text;
        EXPECT_NE(text.find(printed(" CSN: 0x%" PRIx64 " BB: ", v)), std::string::npos) << text;
    }
}

// The text goes straight into the caller's buffer while it fits there;
// at every size it is the whole text cut to fit, terminated, and nothing
// past the buffer is touched.
TEST(RenderConfig, EveryBufferSizeGetsTheWholeTextCut) {
    const SimModel m = model_with_disks(32);
    const std::string whole = qzsim::render_config(m, nullptr, kNow);
    ASSERT_GT(whole.size(), 4000u);  // longer than a few of the writer's longest lines
    constexpr size_t kGuard = 8;
    for (size_t size = 1; size <= whole.size() + 2; ++size) {
        std::vector<char> buffer(size + kGuard, 'Z');
        qzsim::render_config(m, nullptr, kNow, buffer.data(), size);
        const std::string expected = whole.substr(0, size - 1);
        ASSERT_EQ(std::string(buffer.data()), expected) << "size " << size;
        ASSERT_EQ(std::string(buffer.data() + size, kGuard), std::string(kGuard, 'Z'))
            << "size " << size;
    }
}

}  // namespace
