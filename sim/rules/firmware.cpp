// Firmware images of the simulated controller: building, checking and
// framing them (the format is described in firmware.h).
#include "sim/rules/firmware.h"

#include <cstring>

namespace qzsim {

namespace {

constexpr char kMagic[4] = {'Q', 'Z', 'F', 'W'};
constexpr uint32_t kHeaderFormat = 1;
// These offsets and sizes match the header layout described in firmware.h.
constexpr size_t kVersionAt = 8;
constexpr size_t kVersionBytes = 32;
constexpr size_t kModelAt = 40;
constexpr size_t kModelBytes = 16;
constexpr size_t kPayloadBytesAt = 56;
constexpr size_t kChecksumAt = 60;

// Reads a little-endian u32; put_u32 below writes the same order.
uint32_t get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void put_u32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void put_text(uint8_t* p, size_t room, const std::string& text) {
    // Zeroes the whole field first, and copies at most room-1 bytes so at least one NUL remains: a
    // 34-character version keeps 31 characters in 32 bytes.
    memset(p, 0, room);
    memcpy(p, text.data(), text.size() < room ? text.size() : room - 1);
}

std::string get_text(const uint8_t* p, size_t room) {
    const char* text = reinterpret_cast<const char*>(p);
    // Stops at the first NUL or after `room` bytes, whichever comes first.
    return std::string(text, strnlen(text, room));
}

uint32_t crc_update(uint32_t crc, const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        // Reflected CRC-32 processed one bit at a time: 0u-(crc&1) is all ones when the low bit is
        // set, which applies the polynomial without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// The CRC of the image with its checksum field read as zero.
uint32_t image_crc(const uint8_t* image, size_t bytes) {
    // Hashing four zero bytes in place of the stored checksum gives the same value both when
    // building (the field is still zero) and when checking (the field is filled). The image must
    // be at least kFirmwareHeaderBytes long.
    static const uint8_t kZero[4] = {0, 0, 0, 0};
    uint32_t crc = crc_update(0xFFFFFFFFu, image, kChecksumAt);
    crc = crc_update(crc, kZero, sizeof kZero);
    crc = crc_update(crc, image + kFirmwareHeaderBytes, bytes - kFirmwareHeaderBytes);
    return ~crc;
}

}  // namespace

uint32_t firmware_crc32(const uint8_t* bytes, size_t length) {
    return ~crc_update(0xFFFFFFFFu, bytes, length);
}

std::vector<uint8_t> build_firmware_image(const std::string& version, const std::string& model,
                                          size_t total_bytes) {
    if (total_bytes < kFirmwareHeaderBytes) total_bytes = kFirmwareHeaderBytes;
    std::vector<uint8_t> image(total_bytes, 0);
    memcpy(image.data(), kMagic, sizeof kMagic);
    put_u32(image.data() + 4, kHeaderFormat);
    put_text(image.data() + kVersionAt, kVersionBytes, version);
    put_text(image.data() + kModelAt, kModelBytes, model);
    // The stored payload length lets the check reject an image that has been cut short or padded.
    put_u32(image.data() + kPayloadBytesAt, static_cast<uint32_t>(total_bytes - kFirmwareHeaderBytes));
    for (size_t i = kFirmwareHeaderBytes; i < total_bytes; ++i)
        image[i] = static_cast<uint8_t>((i * 131 + 7) & 0xFF);
    // Written last, once every other byte is final.
    put_u32(image.data() + kChecksumAt, image_crc(image.data(), image.size()));
    return image;
}

bool firmware_image_version(const uint8_t* image, std::string* version) {
    if (image == nullptr || memcmp(image, kMagic, sizeof kMagic) != 0) return false;
    *version = get_text(image + kVersionAt, kVersionBytes - 1);
    return true;
}

int check_firmware_image(const uint8_t* image, size_t bytes, const std::string& model) {
    // Structural problems are reported first, then the checksum, then the model, so a corrupted
    // image for another model answers 72.
    if (image == nullptr || bytes < kFirmwareHeaderBytes || memcmp(image, kMagic, sizeof kMagic) != 0 ||
        get_u32(image + 4) != kHeaderFormat ||
        get_u32(image + kPayloadBytesAt) != bytes - kFirmwareHeaderBytes)
        return kFirmwareInvalidImage;
    if (get_u32(image + kChecksumAt) != image_crc(image, bytes)) return kFirmwareBadChecksum;
    if (get_text(image + kModelAt, kModelBytes) != model) return kFirmwareOtherModel;
    return kFirmwareAccepted;
}

uint32_t firmware_frame_count(size_t bytes) {
    // Rounds up: 65537 bytes give 2 frames, and 0 bytes give 0.
    return static_cast<uint32_t>((bytes + kFirmwareFrameBytes - 1) / kFirmwareFrameBytes);
}

}  // namespace qzsim
