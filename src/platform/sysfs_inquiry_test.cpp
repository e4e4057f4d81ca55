/*
 * Tests the sysfs inquiry builder by feeding it device lists for host 0 and reading the reply back
 * through find_array_in_inquiry_data, so each case checks both the bytes used and the array number
 * found at one address. Helpers wrap C strings and std::strings as attributes and build standard
 * INQUIRY data with the vendor at byte 8 and the product at byte 16.
 */
#include "platform/sysfs_inquiry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/inquiry.h"

namespace {

SysfsAttribute text(const char* s) {
    return {reinterpret_cast<const uint8_t*>(s), strlen(s)};
}
constexpr SysfsAttribute kUnread{nullptr, 0};

// The first `length` (at most 36) bytes of standard INQUIRY data with the
// vendor and product.
std::string inquiry(const char* vendor, const char* product, size_t length = 36) {
    char data[36] = {};
    // Both fields are padded with spaces to their widths; snprintf's NUL lands at byte 32, inside
    // the 36 zeroed bytes.
    snprintf(data + 8, sizeof data - 8, "%-8s%-16s", vendor, product);
    // A length below 32, such as 20, cuts the product field short, which makes the builder use the
    // files.
    return std::string(data, length);
}

SysfsAttribute bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

struct Built {
    size_t used;
    int array;  // of the unit at the asked address
};

Built build(const std::vector<SysfsScsiDevice>& devices, uint8_t channel, uint8_t target,
            uint8_t lun) {
    uint8_t reply[kInquiryReplyRoom];
    const size_t used = build_sysfs_inquiry_data(0, devices.data(),
                                                 static_cast<int>(devices.size()), reply,
                                                 sizeof reply);
    // -1 when nothing was built, so a failed build is told apart from an address holding no array.
    return {used, used ? find_array_in_inquiry_data(reply, used, channel, target, lun) : -1};
}

TEST(LinuxHostInquiryBuilder, DevicesOfTheHost) {
    const std::string array4 = inquiry("VELMONTA", "Array 04");
    const std::string short_data = inquiry("VELMONTA", "Array 07", 20);  // no product in it
    const std::string vendor_file = "VELMONTA\n";
    // Expected sizes count 4 bytes, then 8 per bus and 48 per unit: channel 2 means buses 0 to 2,
    // hence 3 * 8.
    const struct {
        const char* name;
        std::vector<SysfsScsiDevice> devices;
        uint8_t channel, target, lun;
        Built expected;
    } cases[] = {
        {"from the inquiry data", {{"0:0:4:0", bytes(array4), kUnread, kUnread}}, 0, 4, 0,
         {4 + 8 + 48, 4}},
        {"short inquiry data: the vendor and model files",
         {{"0:2:1:3", bytes(short_data), text("VELMONTA\n"), text("Array 07        \n")}}, 2, 1,
         3, {4 + 3 * 8 + 48, 7}},
        {"another host's unreadable device is left out",
         {{"0:0:4:0", bytes(array4), kUnread, kUnread}, {"1:0:0:0", kUnread, kUnread, kUnread}},
         0, 4, 0, {4 + 8 + 48, 4}},
        {"a lun beyond a byte is left out",
         {{"0:0:4:0", bytes(array4), kUnread, kUnread}, {"0:0:4:256", kUnread, kUnread, kUnread}},
         0, 4, 0, {4 + 8 + 48, 4}},
        {"a device of the host that can't be described fails the host",
         {{"0:0:4:0", bytes(array4), kUnread, kUnread},
          {"0:0:5:0", kUnread, bytes(vendor_file), kUnread}},
         0, 4, 0, {0, -1}},
        {"names that are no address are left out",
         {{"0:0:4", kUnread, kUnread, kUnread}, {"0:0:4:0:0", kUnread, kUnread, kUnread},
          {"0:0:x:0", kUnread, kUnread, kUnread}, {"0:0:4:0", bytes(array4), kUnread, kUnread}},
         0, 4, 0, {4 + 8 + 48, 4}},
        {"no device: no bus", {}, 0, 4, 0, {4, 0}},
    };
    // Each case builds its own reply, so one case's devices never reach another's.
    for (const auto& c : cases) {
        const Built b = build(c.devices, c.channel, c.target, c.lun);
        EXPECT_EQ(b.used, c.expected.used) << c.name;
        EXPECT_EQ(b.array, c.expected.array) << c.name;
    }
}

TEST(LinuxHostInquiryBuilder, MoreDevicesThanReadFailTheHost) {
    std::vector<std::string> names;
    // Targets 0 to 64 all fit in a byte, so the count alone is what fails the first call below.
    for (int t = 0; t <= kMaxHostDevices; ++t) names.push_back("0:0:" + std::to_string(t) + ":0");
    std::vector<SysfsScsiDevice> devices;
    // Filled only after `names` is complete, so the c_str pointers kept here are never moved by a
    // reallocation.
    for (const std::string& n : names)
        devices.push_back({n.c_str(), kUnread, text("ATA"), text("Disk")});
    // Room enough for 64 units, so the room never decides either result.
    uint8_t big[8192];
    EXPECT_EQ(build_sysfs_inquiry_data(0, devices.data(), kMaxHostDevices + 1, big, sizeof big),
              0u);
    EXPECT_NE(build_sysfs_inquiry_data(0, devices.data(), kMaxHostDevices, big, sizeof big), 0u);
}

}  // namespace
