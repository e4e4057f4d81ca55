// The simulated controller's firmware image format.
//
// An image is a 64-byte header and the firmware payload:
//   0  "QZFW"                     magic
//   4  u32 1                      header format
//   8  version text, 32 bytes     NUL-padded (31 characters at most)
//  40  controller model, 16 bytes NUL-padded; the model the image is for
//  56  u32 payload bytes          the image is exactly header + payload
//  60  u32 CRC-32                 of the whole image, this field read as 0
// Numbers are little-endian. The controller takes the image in frames of
// 64 KiB (the last one shorter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qzsim {

constexpr size_t kFirmwareHeaderBytes = 64;
constexpr uint32_t kFirmwareFrameBytes = 65536;

// Init's answers to an image.
constexpr int kFirmwareAccepted = 1;
constexpr int kFirmwareInvalidImage = 21;
constexpr int kFirmwareBadChecksum = 72;
constexpr int kFirmwareOtherModel = 73;

// CRC-32 (IEEE 802.3, as zlib computes it).
uint32_t firmware_crc32(const uint8_t* bytes, size_t length);

// An image of `total_bytes` (at least the header) for `model`, its payload
// a fixed pattern.
std::vector<uint8_t> build_firmware_image(const std::string& version, const std::string& model,
                                          size_t total_bytes);

// The version text of an image's header (which must be readable for
// kFirmwareHeaderBytes); false when the magic is not there.
bool firmware_image_version(const uint8_t* image, std::string* version);

// Checks an image of `bytes` against a controller of `model`:
// kFirmwareAccepted, or the refusal Init answers.
int check_firmware_image(const uint8_t* image, size_t bytes, const std::string& model);

uint32_t firmware_frame_count(size_t bytes);

}  // namespace qzsim
