#include "platform/system_array.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/inquiry.h"
#include "support/scoped_fakes.h"

namespace {

// A fake host: the system directory, the volume's address and the port's
// reply are whatever the case says; the calls made are recorded.
struct FakeHost {
    const char* directory = "C:\\Windows\\System32";
    unsigned directory_result = 19;  // what system_directory returns
    bool address_fails = false;
    host::ScsiAddress address{2, 0, 3, 0};
    bool inquiry_fails = false;
    size_t claimed_length = 0;  // 0: the bytes built
    std::string volume_asked;
    int port_asked = -1;
    int undetermined_calls = 0;
};
FakeHost fake;

unsigned fake_system_directory(char* path, unsigned room) {
    snprintf(path, room, "%s", fake.directory);
    return fake.directory_result;
}

int fake_volume_scsi_address(const char* volume, host::ScsiAddress* address) {
    fake.volume_asked = volume;
    if (fake.address_fails) return 0;
    *address = fake.address;
    return 1;
}

// Port layout: a plain disk at target 0, arrays 1 and 3 at targets 1 and 3.
int fake_scsi_port_inquiry_data(int port, uint8_t* buffer, size_t room, size_t* returned) {
    fake.port_asked = port;
    if (fake.inquiry_fails) return 0;
    const InquiryUnit units[] = {{0, 0, 0, 0, "ATA", "Plain Disk"},
                                 {0, 0, 1, 0, "VELMONTA", "Array 01"},
                                 {0, 0, 3, 0, "VELMONTA", "Array 03"}};
    size_t used = build_inquiry_data(1, units, 3, buffer, room);
    *returned = fake.claimed_length ? fake.claimed_length : used;
    return used != 0;
}

class SystemArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = FakeHost{};
        host::operations.system_directory = fake_system_directory;
        host::operations.system_volumes = host::system_directory_volume;
        host::operations.system_array_undetermined = [] { ++fake.undetermined_calls; };
        host::operations.volume_scsi_address = fake_volume_scsi_address;
        host::operations.scsi_port_inquiry_data = fake_scsi_port_inquiry_data;
    }

private:
    ScopedHost host_;
};

struct Case {
    const char* name;
    void (*arrange)();
    int answers[5];     // is_system_array(0) .. is_system_array(4)
    bool undetermined;  // the host is told that it couldn't tell
};

TEST_F(SystemArrayTest, IsSystemArray) {
    const Case cases[] = {
        {"volume on array 3", [] {}, {0, 0, 0, 1, 0}, false},
        {"volume on array 1", [] { fake.address.target_id = 1; }, {0, 1, 0, 0, 0}, false},
        {"volume on a plain disk: only number 0 matches",
         [] { fake.address.target_id = 0; }, {1, 0, 0, 0, 0}, false},
        {"system directory unavailable", [] { fake.directory_result = 0; }, {0, 0, 0, 0, 0},
         true},
        {"system directory longer than the room", [] { fake.directory_result = 300; },
         {0, 0, 0, 0, 0}, true},
        {"system directory of exactly the room is accepted", [] { fake.directory_result = 256; },
         {0, 0, 0, 1, 0}, false},
        {"system directory empty", [] { fake.directory = ""; }, {0, 0, 0, 0, 0}, true},
        {"volume can't be opened or asked", [] { fake.address_fails = true; }, {0, 0, 0, 0, 0},
         true},
        {"port can't be opened or asked", [] { fake.inquiry_fails = true; }, {0, 0, 0, 0, 0},
         true},
        {"reply length claimed beyond the room is cut to it",
         [] { fake.claimed_length = 5000; }, {0, 0, 0, 1, 0}, false},
    };
    for (const Case& c : cases) {
        for (int number = 0; number < 5; ++number) {
            fake = FakeHost{};
            c.arrange();
            EXPECT_EQ(is_system_array(number), c.answers[number]) << c.name << ", array " << number;
            // Told only when the array could hold the system for all the host knows.
            EXPECT_EQ(fake.undetermined_calls, c.undetermined && !c.answers[number] ? 1 : 0)
                << c.name << ", array " << number;
        }
    }
}

// A system on several volumes: every array under any of them holds it, and
// a volume that can't be asked leaves the others' answers standing.
TEST_F(SystemArrayTest, SeveralSystemVolumes) {
    host::operations.system_volumes = [](host::SystemVolumes* volumes) {
        *volumes = {3, {"C:", "D:", "E:"}};
        return 1;
    };
    host::operations.volume_scsi_address = [](const char* volume, host::ScsiAddress* address) {
        *address = {2, 0, static_cast<uint8_t>(volume[0] == 'C' ? 3 : 1), 0};
        return volume[0] != 'E' ? 1 : 0;  // E: can't be asked
    };
    const SystemArrays arrays = system_arrays();
    EXPECT_EQ(arrays.count, 2);
    EXPECT_TRUE(arrays.undetermined);
    EXPECT_TRUE(holds_system(arrays, 1));
    EXPECT_TRUE(holds_system(arrays, 3));
    EXPECT_FALSE(holds_system(arrays, 2));
    EXPECT_EQ(is_system_array(3), 1);
    EXPECT_EQ(fake.undetermined_calls, 0);
    EXPECT_EQ(is_system_array(2), 0);
    EXPECT_EQ(fake.undetermined_calls, 1);
}

TEST_F(SystemArrayTest, AsksForTheSystemDriveAndTheVolumesPort) {
    fake.directory = "D:\\WINNT\\system32";
    fake.address.port_number = 5;
    EXPECT_EQ(is_system_array(3), 1);
    EXPECT_EQ(fake.volume_asked, "D:");
    EXPECT_EQ(fake.port_asked, 5);
}

TEST_F(SystemArrayTest, VolumeArrayNumber) {
    EXPECT_EQ(volume_array_number("C:"), 3);
    fake.address.target_id = 2;  // nothing at that address
    EXPECT_EQ(volume_array_number("C:"), 0);
    fake.inquiry_fails = true;
    EXPECT_EQ(volume_array_number("C:"), -1);
    fake = FakeHost{};
    fake.address_fails = true;
    EXPECT_EQ(volume_array_number("C:"), -1);
    EXPECT_EQ(fake.port_asked, -1);  // the port isn't asked after a failed address request
}

}  // namespace
