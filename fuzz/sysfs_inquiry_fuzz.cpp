// Fuzzes the builder of a SCSI host's inquiry reply from sysfs attribute
// contents, and decodes what it builds.
//
// Input: the host number (one byte), then fields, each a length byte and
// that many bytes (a length of 255 stands for an unreadable file with no
// bytes after it). Fields go by fours into devices: name, inquiry, vendor,
// model.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/inquiry.h"
#include "platform/sysfs_inquiry.h"

namespace {

constexpr uint8_t kUnreadable = 255;

struct Field {
    bool readable;
    std::string bytes;
};

std::vector<Field> fields_of(const uint8_t* data, size_t size) {
    std::vector<Field> fields;
    size_t at = 0;
    while (at < size) {
        const uint8_t length = data[at++];
        if (length == kUnreadable) {
            fields.push_back({false, {}});
            continue;
        }
        const size_t n = length < size - at ? length : size - at;
        fields.push_back({true, std::string(reinterpret_cast<const char*>(data + at), n)});
        at += n;
    }
    return fields;
}

SysfsAttribute attribute(const Field& f) {
    if (!f.readable) return {nullptr, 0};
    return {reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned host = data[0];
    const std::vector<Field> fields = fields_of(data + 1, size - 1);
    std::vector<SysfsScsiDevice> devices;
    for (size_t i = 0; i + 4 <= fields.size(); i += 4) {
        devices.push_back({fields[i].bytes.c_str(), attribute(fields[i + 1]),
                           attribute(fields[i + 2]), attribute(fields[i + 3])});
    }
    std::vector<uint8_t> reply(kInquiryReplyRoom);
    const size_t used = build_sysfs_inquiry_data(host, devices.data(),
                                                 static_cast<int>(devices.size()), reply.data(),
                                                 reply.size());
    if (used > reply.size()) abort();
    if (used == 0) return 0;
    reply.resize(used);  // exactly the reply: a read beyond it is caught
    for (const SysfsScsiDevice& device : devices) {
        ScsiDeviceName name{};
        if (!parse_scsi_device_name(device.name, &name)) continue;
        find_array_in_inquiry_data(reply.data(), reply.size(), static_cast<uint8_t>(name.channel),
                                   static_cast<uint8_t>(name.target),
                                   static_cast<uint8_t>(name.lun));
    }
    return 0;
}
