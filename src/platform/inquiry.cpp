#include "platform/inquiry.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kBusTableOffset = 4;
constexpr size_t kBusDataBytes = 8;
constexpr size_t kBusInquiryOffsetField = 4;  // within one bus's data
constexpr size_t kNextOffsetField = 8;        // within one entry
constexpr size_t kInquiryDataLengthField = 4; // within one entry
constexpr size_t kEntryBytes = kInquiryEntryHeaderBytes + kInquiryDataBytes;

uint32_t read_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void write_u32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

bool entry_inside(size_t offset, size_t length) {
    return offset <= length && length - offset >= kInquiryEntryReadBytes;
}

// Copies `text` into a fixed INQUIRY field, padded with spaces, cut at the
// field's width.
void put_field(uint8_t* field, size_t width, const char* text) {
    size_t n = text ? strnlen(text, width) : 0;
    memcpy(field, text ? text : "", n);
    memset(field + n, ' ', width - n);
}

}  // namespace

int find_array_in_inquiry_data(const uint8_t* buffer, size_t length, uint8_t path_id,
                               uint8_t target_id, uint8_t lun) {
    if (buffer == nullptr || length < 1) return 0;
    int bus_count = buffer[0];
    // Entries of a real reply are disjoint and each at least this long, so
    // no real chain holds more; a chain that points back ends here instead.
    size_t max_chain = length / kInquiryEntryReadBytes;
    for (int bus = 0; bus < bus_count; ++bus) {
        size_t field = kBusTableOffset + kBusDataBytes * static_cast<size_t>(bus) +
                       kBusInquiryOffsetField;
        // The bus table runs past the reply: later buses lie further out.
        if (field + 4 > length) break;
        size_t offset = read_u32(buffer + field);
        for (size_t walked = 0; offset != 0 && walked < max_chain; ++walked) {
            if (!entry_inside(offset, length)) break;
            const uint8_t* entry = buffer + offset;
            if (entry[1] == target_id && entry[2] == lun && entry[0] == path_id &&
                strncmp(reinterpret_cast<const char*>(entry + kInquiryVendorOffset), "VELMONTA",
                        8) == 0) {
                char digits[3];
                memcpy(digits, entry + kInquiryArrayNumberOffset, 2);
                digits[2] = '\0';
                return atoi(digits);
            }
            offset = read_u32(entry + kNextOffsetField);
        }
    }
    return 0;
}

size_t build_inquiry_data(int bus_count, const InquiryUnit* units, int unit_count,
                          uint8_t* buffer, size_t room) {
    if (bus_count < 0 || bus_count > 255 || unit_count < 0 || buffer == nullptr) return 0;
    if (unit_count > 0 && units == nullptr) return 0;
    for (int u = 0; u < unit_count; ++u) {
        if (units[u].bus >= bus_count) return 0;
    }
    size_t header = kBusTableOffset + kBusDataBytes * static_cast<size_t>(bus_count);
    size_t total = header + kEntryBytes * static_cast<size_t>(unit_count);
    if (total > room || total > UINT32_MAX) return 0;

    memset(buffer, 0, total);
    buffer[0] = static_cast<uint8_t>(bus_count);
    size_t next_entry = header;
    for (int bus = 0; bus < bus_count; ++bus) {
        uint8_t* bus_data = buffer + kBusTableOffset + kBusDataBytes * static_cast<size_t>(bus);
        uint8_t* link = bus_data + kBusInquiryOffsetField;  // where this chain's next offset goes
        int on_bus = 0;
        for (int u = 0; u < unit_count; ++u) {
            if (units[u].bus != bus) continue;
            uint8_t* entry = buffer + next_entry;
            write_u32(link, static_cast<uint32_t>(next_entry));
            entry[0] = units[u].path_id;
            entry[1] = units[u].target_id;
            entry[2] = units[u].lun;
            entry[3] = 0;  // not claimed by a class driver
            write_u32(entry + kInquiryDataLengthField, static_cast<uint32_t>(kInquiryDataBytes));
            uint8_t* inquiry = entry + kInquiryEntryHeaderBytes;
            inquiry[0] = 0x00;  // direct-access block device
            inquiry[2] = 0x05;  // version
            inquiry[3] = 0x02;  // response data format
            inquiry[4] = static_cast<uint8_t>(kInquiryDataBytes - 5);  // additional length
            put_field(inquiry + 8, 8, units[u].vendor);
            put_field(inquiry + 16, 16, units[u].product);
            put_field(inquiry + 32, 4, "1.00");
            link = entry + kNextOffsetField;
            next_entry += kEntryBytes;
            ++on_bus;
        }
        bus_data[0] = static_cast<uint8_t>(on_bus > 255 ? 255 : on_bus);
        bus_data[1] = 7;  // the adapter's own id on the bus
    }
    return total;
}
