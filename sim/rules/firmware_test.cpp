// Firmware images of the simulated controller: what Init answers to each
// kind of image, and how an image splits into frames.
#include "sim/rules/firmware.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qzsim {
namespace {

using Image = std::vector<uint8_t>;

// A 200000-byte image for QZ-8S300, the model every case is checked against.
Image good() { return build_firmware_image("2.2.0.5", "QZ-8S300", 200000); }

struct CheckCase {
    const char* name;
    // A function rather than an image, so each case builds and changes its own copy.
    std::function<Image()> image;
    int expected;
};

// version_changed stays inside the checksummed bytes, so it answers a bad checksum and not an
// invalid image; cut_payload no longer matches the stored payload length.
const CheckCase kCheckCases[] = {
    {"good", good, kFirmwareAccepted},
    {"other_model", [] { return build_firmware_image("2.2.0.5", "QZ-4400", 200000); },
     kFirmwareOtherModel},
    {"wrong_magic", [] { Image i = good(); i[0] = 'X'; return i; }, kFirmwareInvalidImage},
    {"shorter_than_header", [] { Image i = good(); i.resize(63); return i; },
     kFirmwareInvalidImage},
    {"cut_payload", [] { Image i = good(); i.resize(i.size() - 1); return i; },
     kFirmwareInvalidImage},
    {"payload_byte_changed", [] { Image i = good(); i[5000] ^= 1; return i; },
     kFirmwareBadChecksum},
    {"version_changed", [] { Image i = good(); i[8] = '3'; return i; }, kFirmwareBadChecksum},
    {"checksum_changed", [] { Image i = good(); i[60] ^= 0x80; return i; }, kFirmwareBadChecksum},
    {"header_only", [] { return build_firmware_image("1.0", "QZ-8S300", 64); }, kFirmwareAccepted},
};

class FirmwareCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(FirmwareCheck, InitAnswer) {
    const Image image = GetParam().image();
    // Every image is checked as for QZ-8S300, which is why other_model answers
    // kFirmwareOtherModel.
    EXPECT_EQ(GetParam().expected, check_firmware_image(image.data(), image.size(), "QZ-8S300"));
}

INSTANTIATE_TEST_SUITE_P(Images, FirmwareCheck, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FirmwareImage, VersionAndFrames) {
    std::string version;
    // A 34-character version, longer than the 31 the field keeps.
    const Image image = build_firmware_image("0123456789012345678901234567890123", "QZ-8S300", 100);
    ASSERT_TRUE(firmware_image_version(image.data(), &version));
    EXPECT_EQ("0123456789012345678901234567890", version);  // 31 characters kept
    Image other = image;
    // Byte 3 is the last byte of the magic.
    other[3] = 'X';
    EXPECT_FALSE(firmware_image_version(other.data(), &version));

    EXPECT_EQ(1u, firmware_frame_count(1));
    EXPECT_EQ(1u, firmware_frame_count(65536));
    EXPECT_EQ(2u, firmware_frame_count(65537));
    // 2097152 bytes is exactly 32 frames of 65536.
    EXPECT_EQ(32u, firmware_frame_count(2097152));
}

// The checksum is the common CRC-32, so other tools can write images too.
TEST(FirmwareImage, ChecksumIsCrc32) {
    const char* check = "123456789";
    // 0xCBF43926 is the well-known CRC-32 check value for "123456789".
    EXPECT_EQ(0xCBF43926u, firmware_crc32(reinterpret_cast<const uint8_t*>(check), strlen(check)));
}

}  // namespace
}  // namespace qzsim
