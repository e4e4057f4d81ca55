/*
 * Tests read_config_snapshot against a fake library call that SetUp installs in kx_library. The
 * fake records the arguments it receives, copies its text into the buffer and returns its chosen
 * result. The tests check the call arguments, the printed failure message and the zeroed counts, a
 * text that fills the whole buffer without a NUL, and that a success that writes nothing does not
 * reparse the previous text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "cli/entry.h"
#include "model/config_parser.h"
#include "support/capture_output.h"
#include "platform/kx_api.h"
#include "support/scoped_fakes.h"

namespace {

// What the fake library hands out, and what it was called with.
struct FakeConfigString {
    int result = 1;
    std::string text;
    bool write = true;  // false: report the result without touching the buffer
    int calls = 0;
    ControllerGroup* group = nullptr;
    int size = 0;
    int a4 = -1, a5 = -1, a6 = -1;
};
FakeConfigString fake;

int fake_get_core_config_string(ControllerGroup* g, char* buffer, int size, int a4, int a5, int a6) {
    ++fake.calls;
    fake.group = g;
    fake.size = size;
    fake.a4 = a4;
    fake.a5 = a5;
    fake.a6 = a6;
    if (fake.write) {
        // At most `size` bytes are copied, and a NUL is added only when room remains, so a text of
        // exactly `size` bytes leaves the buffer unterminated.
        size_t n = fake.text.size() < static_cast<size_t>(size) ? fake.text.size() : static_cast<size_t>(size);
        memcpy(buffer, fake.text.data(), n);
        if (n < static_cast<size_t>(size)) buffer[n] = '\0';
    }
    return fake.result;
}

class ConfigRead : public ::testing::Test {
protected:
    void SetUp() override {
        kx_library.KX_ApiGetCoreConfigString = &fake_get_core_config_string;
        // `fake` is global, so each test starts from the defaults: result 1, writing on.
        fake = FakeConfigString{};
        snapshot = std::make_unique<ConfigSnapshot>();
    }

    int read() {
        CaptureOutput capture;
        int result = read_config_snapshot(current_group_record(), snapshot.get());
        output = capture.text();
        return result;
    }

    ScopedFakes fakes;
    std::unique_ptr<ConfigSnapshot> snapshot;
    std::string output;
};

const std::string kOneDisk =
    "PD: 2 TY: Disk ST: NORMAL ID: 0x5 NM: DISK2 CD: 0 CH: 0 RT: 0 HD: 3 FE: 0x0 GS: N SI: 0x1 "
    "LS: 0x1 TS: 0x1 MO: m SN: s FW: f PT: 0x0 Done:";

TEST_F(ConfigRead, FetchesTheCurrentGroupsTextAndParsesIt) {
    current_group = 3;
    fake.text = kOneDisk;
    EXPECT_EQ(read(), 1);
    EXPECT_EQ(output, "");
    EXPECT_EQ(fake.calls, 1);
    EXPECT_EQ(fake.group, &g_groups[3]);
    // fetch_config_snapshot passes kConfigBufferSize, so this also holds that constant at 524288.
    EXPECT_EQ(fake.size, 524288);
    EXPECT_EQ(fake.a4, 0);
    EXPECT_EQ(fake.a5, 0);
    EXPECT_EQ(fake.a6, 1);
    EXPECT_EQ(snapshot->disk_count, 1);
    // "PD: 2" chooses slot 2, and "HD: 3" fills that slot's number.
    EXPECT_EQ(snapshot->disks[2].number, 3);
}

TEST_F(ConfigRead, FailuresPrintCouldNotOpenDeviceAndLeaveNoCounts) {
    const struct {
        const char* name;
        int group;
        int result;
        int calls;
    } cases[] = {
        {"library fails", 0, 0, 1},
        {"library gives another value", 0, 2, 1},
        {"no current group: the guard fails without a call", -1, 1, 0},
    };
    for (const auto& c : cases) {
        fake = FakeConfigString{};
        fake.text = kOneDisk;
        fake.result = c.result;
        current_group = c.group;
        // The counts are made nonzero so that the checks below show fetch clearing them even when
        // the read fails.
        snapshot->controller_count = 1;
        snapshot->disk_count = 2;
        snapshot->array_count = 3;
        EXPECT_EQ(read(), 0) << c.name;
        EXPECT_EQ(output, "Could not open device\n") << c.name;
        EXPECT_EQ(fake.calls, c.calls) << c.name;
        EXPECT_EQ(snapshot->controller_count, 0) << c.name;
        EXPECT_EQ(snapshot->disk_count, 0) << c.name;
        EXPECT_EQ(snapshot->array_count, 0) << c.name;
    }
}

TEST_F(ConfigRead, TextFillingTheWholeBufferIsParsedWithinIt) {
    const std::string tail = "PD: 3 TY: Disk ST: OK ID: 0x5 NM: tail";
    // The padding puts the tail's last character in the buffer's last byte; "PD: 3" picks slot 3,
    // and the record ends without "CD:".
    fake.text = std::string(kConfigBufferSize - tail.size(), ' ') + tail;  // no NUL
    EXPECT_EQ(read(), 1);
    EXPECT_EQ(snapshot->disk_count, 1);
    EXPECT_STREQ(snapshot->disks[3].device_name, "tail");
}

TEST_F(ConfigRead, SuccessWithoutTextGivesAnEmptySnapshotNotTheLastOne) {
    fake.text = kOneDisk;
    EXPECT_EQ(read(), 1);
    EXPECT_EQ(snapshot->disk_count, 1);
    // The buffer is left as it was, but fetch clears its first byte, so the parse sees empty text
    // and the counts stay 0.
    fake.write = false;
    EXPECT_EQ(read(), 1);
    EXPECT_EQ(snapshot->disk_count, 0);
}

}  // namespace
