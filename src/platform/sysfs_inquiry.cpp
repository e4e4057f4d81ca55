/*
 * Turns one SCSI host's sysfs devices into its port's inquiry reply: each name is parsed into
 * host, channel, target and lun, and devices of other hosts or with out-of-byte addresses are
 * skipped. Each kept device's vendor and product are copied into fixed buffers that its unit
 * points at, so those buffers must outlive the build call. Units are sorted by bus, target and lun
 * before build_inquiry_data lays them out, with one bus per channel up to the highest one seen.
 */
#include "platform/sysfs_inquiry.h"

#include <algorithm>
#include <cstring>

#include "platform/inquiry.h"

namespace {

constexpr size_t kVendorOffset = 8;
constexpr size_t kVendorWidth = 8;
constexpr size_t kProductOffset = 16;
constexpr size_t kProductWidth = 16;
// Checked after every digit, so n stays at most 0xFFFFFF * 10 + 9 and can never wrap an unsigned.
constexpr unsigned kNumberLimit = 0xFFFFFF;  // far above any sysfs number

// Reads decimal digits up to `end` (or the text's end when end is NUL);
// returns the text after them, or null when there are none or too many.
const char* read_number(const char* text, char end, unsigned* value) {
    unsigned n = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + static_cast<unsigned>(*p - '0');
        if (n > kNumberLimit) return nullptr;
    }
    // For example "12:" with end ':' gives 12, while "12" with end ':', ":" or an empty text
    // fails.
    if (p == text || *p != end) return nullptr;
    *value = n;
    // The separator is skipped so the next field starts on its digit; at a NUL end there is
    // nothing to skip, and a non-null result is all the caller checks.
    return end == '\0' ? p : p + 1;
}

// A unit's texts, kept for the unit's whole life in the build.
struct UnitTexts {
    char vendor[kVendorWidth + 1];
    char product[kProductWidth + 1];
};

// Copies at most `width` bytes of a field into `out`, ended at the first
// NUL or line end.
void take_text(const uint8_t* bytes, size_t length, size_t width, char* out) {
    size_t n = 0;
    for (; n < length && n < width && bytes[n] != '\0' && bytes[n] != '\n'; ++n)
        out[n] = static_cast<char>(bytes[n]);
    // `out` needs width + 1 bytes, since the NUL goes at n, which can reach width.
    out[n] = '\0';
}

bool describe(const SysfsScsiDevice& device, UnitTexts* texts) {
    const SysfsAttribute& inquiry = device.inquiry;
    // INQUIRY data is used only when it reaches byte 32, covering both fields; 20 bytes, as in the
    // tests, fall back to the vendor and model files.
    if (inquiry.bytes != nullptr && inquiry.length >= kProductOffset + kProductWidth) {
        take_text(inquiry.bytes + kVendorOffset, kVendorWidth, kVendorWidth, texts->vendor);
        take_text(inquiry.bytes + kProductOffset, kProductWidth, kProductWidth, texts->product);
        return true;
    }
    // Both files are needed: a vendor file alone leaves the device undescribed, and that fails the
    // whole host.
    if (device.vendor.bytes == nullptr || device.model.bytes == nullptr) return false;
    take_text(device.vendor.bytes, device.vendor.length, kVendorWidth, texts->vendor);
    take_text(device.model.bytes, device.model.length, kProductWidth, texts->product);
    return true;
}

bool fits_in_byte(const ScsiDeviceName& name) {
    return name.channel < 255 && name.target <= 255 && name.lun <= 255;
}

bool unit_before(const InquiryUnit& a, const InquiryUnit& b) {
    if (a.bus != b.bus) return a.bus < b.bus;
    if (a.target_id != b.target_id) return a.target_id < b.target_id;
    return a.lun < b.lun;
}

}  // namespace

bool parse_scsi_device_name(const char* text, ScsiDeviceName* name) {
    if (text == nullptr || name == nullptr) return false;
    ScsiDeviceName n{};
    const char* p = read_number(text, ':', &n.host);
    if (p != nullptr) p = read_number(p, ':', &n.channel);
    if (p != nullptr) p = read_number(p, ':', &n.target);
    if (p != nullptr) p = read_number(p, '\0', &n.lun);
    if (p == nullptr) return false;
    *name = n;
    return true;
}

size_t build_sysfs_inquiry_data(unsigned host, const SysfsScsiDevice* devices, int count,
                                uint8_t* buffer, size_t room) {
    // A null list with no count builds an empty reply: no bus, no unit.
    if (devices == nullptr && count > 0) return 0;
    InquiryUnit units[kMaxHostDevices];
    UnitTexts texts[kMaxHostDevices];
    int unit_count = 0;
    int bus_count = 0;
    for (int d = 0; d < count; ++d) {
        ScsiDeviceName name{};
        if (!parse_scsi_device_name(devices[d].name, &name) || name.host != host) continue;
        if (!fits_in_byte(name)) continue;
        // Failing rather than skipping: a full table, or a device of the host with no texts,
        // returns 0 for the whole host.
        if (unit_count == kMaxHostDevices || !describe(devices[d], &texts[unit_count])) return 0;
        const auto channel = static_cast<uint8_t>(name.channel);
        units[unit_count] = {channel, channel, static_cast<uint8_t>(name.target),
                             static_cast<uint8_t>(name.lun), texts[unit_count].vendor,
                             texts[unit_count].product};
        // The highest channel plus one: channel 2 alone gives 3 buses, with buses 0 and 1 empty.
        bus_count = std::max(bus_count, channel + 1);
        ++unit_count;
    }
    // Devices may come in any order, while the reply lists each bus's units by target, then lun.
    std::sort(units, units + unit_count, unit_before);
    return build_inquiry_data(bus_count, units, unit_count, buffer, room);
}
