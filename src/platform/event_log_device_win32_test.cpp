// The event log writer on Windows, sending to a stand-in device: a file
// opened the way the driver's device is, with a stand-in for
// DeviceIoControl that keeps what it was handed.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/event_log_device.h"
#include "platform/host.h"

namespace {

// What stand_in_control was last handed. SetUp resets it, so each test sees only its own calls.
struct Received {
    int calls = 0;
    DWORD code = 0;
    std::vector<uint8_t> input;
    DWORD output_size = 0;
    bool handle_is_open_file = false;
};
Received received;
BOOL refuse_next = FALSE;

BOOL WINAPI stand_in_control(HANDLE device, DWORD code, LPVOID in, DWORD in_size, LPVOID out,
                             DWORD out_size, LPDWORD returned, LPOVERLAPPED overlapped) {
    ++received.calls;
    received.code = code;
    received.input.assign(static_cast<uint8_t*>(in), static_cast<uint8_t*>(in) + in_size);
    received.output_size = out_size;
    received.handle_is_open_file = GetFileType(device) == FILE_TYPE_DISK && overlapped == nullptr;
    // Filling the whole output lets the first test see whether a reply would reach the caller's
    // record.
    memset(out, 0xEE, out_size);  // a driver may write its reply here
    *returned = out_size;
    return refuse_next ? FALSE : TRUE;
}

class EventLogDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        received = Received{};
        refuse_next = FALSE;
        char directory[MAX_PATH];
        GetTempPathA(sizeof directory, directory);
        device_ = std::string(directory) + "qzadm_stand_in_QZConfig0";
        // The file is made and closed at once: send_record opens it without sharing, so a handle
        // left open here would make every send fail.
        HANDLE file = CreateFileA(device_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
        // Bytes step by 7 and wrap modulo 256 (i = 37 gives 259, stored as 3), so a record changed
        // anywhere shows up.
        for (size_t i = 0; i < sizeof record_; ++i) record_[i] = static_cast<uint8_t>(i * 7);
    }
    void TearDown() override { DeleteFileA(device_.c_str()); }

    std::string device_;
    uint8_t record_[44];
};

TEST_F(EventLogDeviceTest, RecordGoesToTheDeviceWithTheWriteCode) {
    const std::vector<uint8_t> before(record_, record_ + sizeof record_);
    EXPECT_EQ(event_log_device::send_record(device_.c_str(), stand_in_control, record_,
                                            sizeof record_),
              1);
    ASSERT_EQ(received.calls, 1);
    // send_record passes kWriteRecord as the control code, and it must have this value.
    EXPECT_EQ(received.code, 0x42003u);
    EXPECT_EQ(received.input, before);
    // The output room equals the record's own size, 44.
    EXPECT_EQ(received.output_size, 44u);
    EXPECT_TRUE(received.handle_is_open_file);
    EXPECT_EQ(std::vector<uint8_t>(record_, record_ + sizeof record_), before)
        << "the reply lands in a copy, never in the caller's record";
}

TEST_F(EventLogDeviceTest, FailuresReportZero) {
    refuse_next = TRUE;
    EXPECT_EQ(event_log_device::send_record(device_.c_str(), stand_in_control, record_,
                                            sizeof record_),
              0);
    // The control was reached, so the device opened and the 0 comes from the refused send.
    EXPECT_EQ(received.calls, 1);

    // Reset so the next count covers only the missing-device attempt.
    received = Received{};
    const std::string missing = device_ + "_missing";
    EXPECT_EQ(event_log_device::send_record(missing.c_str(), stand_in_control, record_,
                                            sizeof record_),
              0);
    EXPECT_EQ(received.calls, 0) << "nothing is sent when the device doesn't open";
}

TEST_F(EventLogDeviceTest, NullRecordOnlyOpensTheDevice) {
    // A null record of size 0 opens and closes the device and returns 1 without calling the
    // control.
    EXPECT_EQ(event_log_device::send_record(device_.c_str(), stand_in_control, nullptr, 0), 1);
    EXPECT_EQ(received.calls, 0) << "nothing is sent";
    const std::string missing = device_ + "_missing";
    // The open-only form still reports 0 when the device can't be opened.
    EXPECT_EQ(event_log_device::send_record(missing.c_str(), stand_in_control, nullptr, 0), 0);
}

TEST_F(EventLogDeviceTest, DeviceIsOpenedWithoutSharing) {
    // Held open without sharing elsewhere, the device can't be opened.
    HANDLE holder = CreateFileA(device_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // The holder asked for share mode 0, so send_record's own open fails and it returns 0 before
    // any control call.
    EXPECT_EQ(event_log_device::send_record(device_.c_str(), stand_in_control, record_,
                                            sizeof record_),
              0);
    CloseHandle(holder);
}

TEST(NativeHostEventLog, NoRaidDriverMeansNoDevice) {
    // This host has no RAID driver, so \\.\QZConfig0 doesn't exist.
    uint8_t record[44] = {};
    EXPECT_EQ(host::kNativeHost.write_event_log(record, sizeof record), 0);
}

}  // namespace
