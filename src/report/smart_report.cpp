// The SMART log and attribute printouts. Every log is read through its
// packed layout (smart_layouts.h); the walks, the not-present rules and the
// texts follow the ATA logs' own structure.

#include "report/smart_report.h"

#include <cstdlib>
#include <cstring>

#include "text/console.h"
#include "report/smart_layouts.h"

namespace {

// A copy of the structure at `offset`, with the bytes beyond `length` zero.
template <class T>
T read_layout(const uint8_t* data, size_t length, size_t offset) {
    T value;
    // The zero fill comes first so that a short, null or out-of-range buffer still yields a fully
    // defined structure; callers then see an all-zero version or index and report the log as not
    // present.
    memset(&value, 0, sizeof value);
    if (data != nullptr && offset < length) {
        // Copies only what the buffer holds past `offset`: with length 600, offset 512 and a
        // 512-byte layout, n is 88 and the other 424 bytes stay zero.
        size_t n = length - offset < sizeof value ? length - offset : sizeof value;
        memcpy(&value, data + offset, n);
    }
    return value;
}

// True when every byte of the structure is zero; the printers use it to show a slot as EMPTY
// instead of its registers, so a zero-filled read past the buffer also prints as EMPTY.
template <class T>
bool all_zero(const T& value) {
    // The layouts are byte-packed, so sizeof covers exactly the on-disk bytes being tested, with
    // no padding.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    for (size_t i = 0; i < sizeof value; ++i)
        if (p[i] != 0) return false;
    return true;
}

// A log is absent when its version is 0 or its low byte 0xFF; every log but
// the directory and the attributes also needs a nonzero index.
bool version_absent(unsigned version) { return version == 0 || (version & 0xFF) == 0xFF; }

// Indexed by the upper four bits of a self-test status byte, so each of the sixteen possible
// values has a text.
const char* const kSelfTestStatusTexts[16] = {
    "NO ERROR OR NOT RUN",
    "ABORTED BY HOST",
    "INTERRUPTED BY HOST RESET",
    "TEST NOT COMPLETED, FATAL ERROR",
    "TEST COMPLETED, FAILURE, ELEMENT UNKNOWN",
    "TEST COMPLETED, FAILURE, ELECTRICAL ELEMENT",
    "TEST COMPLETED, FAILURE, SERVO ELEMENT",
    "TEST COMPLETED, FAILURE, READ ELEMENT",
    "TEST COMPLETED, FAILURE, HANDLING DAMAGE",
    "UNKNOWN", "UNKNOWN", "UNKNOWN", "UNKNOWN", "UNKNOWN", "UNKNOWN",
    "TEST IN PROGRESS",
};

// Indexed by the upper four bits of the device state byte; sixteen entries, so every nibble maps
// to a text.
const char* const kDeviceStateTexts[16] = {
    "UNKNOWN", "SLEEP", "STANDBY", "ACTIVE/IDLE, BSY 0", "EXECUTING SMART TEST",
    "UNKNOWN", "UNKNOWN", "UNKNOWN", "UNKNOWN", "UNKNOWN", "UNKNOWN", "UNKNOWN",
    "UNKNOWN", "UNKNOWN", "UNKNOWN", "UNKNOWN",
};

struct AttributeName {
    uint8_t id;
    const char* name;
};

// Each name is padded to 22 characters so the attribute lines align under the %-22s field; ids
// missing from this table fall back to the unknown text.
const AttributeName kAttributeNames[] = {
    {1, "Raw Read Error Rate   "},   {2, "Throughput Performance"},
    {3, "Spinup Time           "},   {4, "Spinup Count          "},
    {5, "Reallocation Count    "},   {6, "Read Margin           "},
    {7, "Seek Error Rate       "},   {8, "Seek Time Performance "},
    {9, "Poweron Time (Hours)  "},   {10, "Spin Retry Count      "},
    {11, "Calibration Retries   "},  {12, "Power Cycle Count     "},
    {192, "Emergency Retracts    "}, {193, "Load/Unload Cycles    "},
    {194, "Temperature Celsius   "}, {195, "Recovered ECC Errors  "},
    {196, "Reallocation Events   "}, {197, "Pending Sectors       "},
    {198, "Uncorrectable Reads   "}, {199, "CRC Errors            "},
    {200, "Write Error Rate      "}, {201, "Off Track Errors      "},
    {202, "DAM Error Rate        "}, {203, "ECC Error Rate        "},
    {204, "Soft ECC Corrections  "}, {205, "Thermal Asperity Rate "},
    {207, "Spin High Current     "},
};

// The id whose current byte read_smart_attributes treats as signed.
constexpr uint8_t kTemperatureAttribute = 194;

// The headline of a log: the rule line, the title with its version, the rule.
void print_headline(const char* rule, const char* title, unsigned version) {
    // The leading newline separates each log's block from whatever was printed before it.
    qz_printf("\n%s\n", rule);
    qz_printf("%s  Version %u\n", title, version);
    qz_printf("%s\n", rule);
}

// Prints one of an error entry's five command structures; `number` is 1-based and only used for
// display.
void print_command_data(int number, const SmartCommandData& c) {
    if (all_zero(c)) {
        qz_printf("   . Command Data Structure %d - EMPTY\n", number);
        return;
    }
    qz_printf("   . Command Data Structure %d\n", number);
    qz_printf("     > Device Control Reg: 0x%02x\n", c.device_control);
    qz_printf("     > Features Reg:       0x%02x\n", c.features);
    qz_printf("     > Sector Count Reg:   0x%02x\n", c.sector_count);
    qz_printf("     > LBA_Low Reg:        0x%02x\n", c.lba_low);
    qz_printf("     > LBA_Mid Reg:        0x%02x\n", c.lba_mid);
    qz_printf("     > LBA_High Reg:       0x%02x\n", c.lba_high);
    qz_printf("     > Device Reg:         0x%02x\n", c.device);
    qz_printf("     > Command Reg:        0x%02x\n", c.command);
    // The timestamp bytes are stored lowest first, so printing index 3 down to 0 shows one hex
    // number: bytes 10 27 00 00 print as 0x00002710, that is 10000 ms.
    qz_printf("     > Life Timestamp:     0x%02x%02x%02x%02x (msec)\n", c.timestamp_ms[3],
              c.timestamp_ms[2], c.timestamp_ms[1], c.timestamp_ms[0]);
}

void print_ext_command_data(int number, const SmartExtCommandData& c) {
    if (all_zero(c)) {
        qz_printf("   . Extended Command Data Structure %d - EMPTY\n", number);
        return;
    }
    qz_printf("   . Extended Command Data Structure %d\n", number);
    qz_printf("     > Device Control Reg: 0x%02x\n", c.device_control);
    // The two-byte features field is printed high byte first, like the timestamp.
    qz_printf("     > Features Reg:       0x%02x%02x\n", c.features[1], c.features[0]);
    qz_printf("     > Sector Count Reg:   0x%02x%02x\n", c.sector_count[0], c.sector_count[1]);
    // The six LBA bytes print from lba[5] down to lba[0], so the most significant byte comes
    // first.
    qz_printf("     > LBA:                0x%02x%02x%02x%02x%02x%02x\n", c.lba[5], c.lba[4],
              c.lba[3], c.lba[2], c.lba[1], c.lba[0]);
    qz_printf("     > Device Reg:         0x%02x\n", c.device);
    qz_printf("     > Command Reg:        0x%02x\n", c.command);
    qz_printf("     > Life Timestamp:     0x%02x%02x%02x%02x (msec)\n", c.timestamp_ms[3],
              c.timestamp_ms[2], c.timestamp_ms[1], c.timestamp_ms[0]);
}

// The extended error information, eight bytes a line, then the device state.
void print_extended_info_and_state(const uint8_t (&info)[19], uint8_t state) {
    qz_printf("     > Extended Err Info:  0x");
    for (int i = 0; i < 19; ++i) {
        qz_printf("%02x", info[i]);
        // Breaks after bytes 7 and 15, so the 19 bytes appear as lines of 8, 8 and 3, each
        // continuation aligned under the first.
        if (i == 7 || i == 15) qz_printf("\n     >                     0x");
    }
    // Only the upper nibble of the state byte chooses the text, through device_state_text.
    qz_printf("\n     > Device State:       %s\n", device_state_text(state));
}

// The registers of an error data structure, as logs 1 and 3 print them.
void print_error_registers(const SmartErrorData& e) {
    // Shared by the summary and comprehensive printers; each adds its own timestamp line after
    // this.
    qz_printf("     > Error Reg:          0x%02x\n", e.error);
    qz_printf("     > Sector Count Reg:   0x%02x\n", e.sector_count);
    qz_printf("     > LBA_Low Reg:        0x%02x\n", e.lba_low);
    qz_printf("     > LBA_Mid Reg:        0x%02x\n", e.lba_mid);
    qz_printf("     > LBA_High Reg:       0x%02x\n", e.lba_high);
    qz_printf("     > Device Reg:         0x%02x\n", e.device);
    qz_printf("     > Status Reg:         0x%02x\n", e.status);
    print_extended_info_and_state(e.extended_info, e.state);
}

// Entry address - 1 holds log address `address`, so `address` must be 1 to 255; the result is the
// two-byte little-endian sector count stored there.
int log_sectors(const SmartLogDirectory& d, int address) { return smart_u16(d.sectors[address - 1]); }

void print_log_directory(const uint8_t* data, size_t length) {
    // The directory fills exactly one sector, so only offset 0 is read.
    const SmartLogDirectory d = read_layout<SmartLogDirectory>(data, length, 0);
    const unsigned version = smart_u16(d.version);
    // A zero version or one whose low byte is 0xFF, including the all-zero result of a missing
    // buffer, stops before any size is printed.
    if (version_absent(version)) {
        qz_printf("Device reports no SMART Log Directory, or not supported.\n");
        return;
    }
    print_headline("==============================", "SMART LOG DIRECTORY:", version);
    // Each line reads the directory entry named in its log_sectors call: the Log 1 line reads
    // address 1, Log 2 reads 6, Log 3 reads 2, Log 4 reads 3 and Log 5 reads 7.
    qz_printf("   - (Log 1) Summary Error Log Size:                %02d (sectors)\n",
              log_sectors(d, 1));
    qz_printf("   - (Log 2) Self-Test Log Size:                    %02d (sectors)\n",
              log_sectors(d, 6));
    qz_printf("   - (Log 3) Comprehensive Error Log Size:          %02d (sectors)\n",
              log_sectors(d, 2));
    qz_printf("   - (Log 4) Extended Comprehensive Error Log Size: %02d (sectors)\n",
              log_sectors(d, 3));
    qz_printf("   - (Log 5) Extended Self-Test Log Size:           %02d (sectors)\n",
              log_sectors(d, 7));
}

void print_summary_error_data(int number, const SmartErrorData& e) {
    // An all-zero error structure prints a single EMPTY line without its number.
    if (all_zero(e)) {
        qz_printf("   . Error Data Structure - EMPTY !!!\n");
        return;
    }
    qz_printf("   =========================\n");
    qz_printf("   . Error Data Structure %d\n", number);
    qz_printf("   =========================\n");
    print_error_registers(e);
    qz_printf("     > Life Timestamp:     0x%02x%02x (hours)\n\n", e.life_hours[1], e.life_hours[0]);
}

void print_summary_error_log(const uint8_t* data, size_t length) {
    const SmartErrorLogSector log = read_layout<SmartErrorLogSector>(data, length, 0);
    // Here version and index are single bytes; a zero in either, or a version of 0xFF, makes the
    // log count as absent.
    if (version_absent(log.version) || log.index == 0) {
        qz_printf("Device reports no Summary SMART Error log, or not supported.\n");
        return;
    }
    print_headline("==============================", "SUMMARY ERROR LOG:", log.version);
    qz_printf(" - Error Log Index:         %d\n", log.index);
    qz_printf(" - Device Error Count:      %d\n", smart_u16(log.error_count));
    // All five entries are printed whatever the index is, unlike the comprehensive walks, which
    // stop once they reach the index.
    for (int n = 1; n <= 5; ++n) {
        const SmartErrorEntry& entry = log.entries[n - 1];
        qz_printf(" - Error Log Entry Structure %d\n", n);
        // Each entry is five command structures followed by the error structure they led to,
        // printed in that order.
        for (int c = 1; c <= 5; ++c) print_command_data(c, entry.commands[c - 1]);
        print_summary_error_data(n, entry.error);
    }
}

void print_self_test_descriptor(int number, const SmartSelfTestDescriptor& d) {
    if (all_zero(d)) {
        qz_printf(" - Self-Test Log Descriptor %d - EMPTY\n", number);
        return;
    }
    qz_printf(" - Self-Test Log Descriptor %d\n", number);
    qz_printf("   > LBA Low Reg:        0x%02x\n", d.lba_low);
    qz_printf("   > Self-Test Status:   %s\n", self_test_status_text(d.status));
    qz_printf("   > Life Timestamp:     0x%02x%02x (hours)\n", d.life_hours[1], d.life_hours[0]);
    qz_printf("   > Checkpoint Byte:    0x%02x\n", d.checkpoint);
    qz_printf("   > Failing LBA:        0x%02x%02x%02x%02x\n", d.failing_lba[3], d.failing_lba[2],
              d.failing_lba[1], d.failing_lba[0]);
}

void print_self_test_log(const uint8_t* data, size_t length) {
    // The self-test log is one sector, so only offset 0 is read.
    const SmartSelfTestLog log = read_layout<SmartSelfTestLog>(data, length, 0);
    const unsigned revision = smart_u16(log.revision);
    // The revision is two bytes, so version_absent tests its low byte for 0xFF: 0x00FF is absent,
    // 0x0101 is present.
    if (version_absent(revision) || log.index == 0) {
        qz_printf("Device reports no SMART Self-Test log, or not supported.\n");
        return;
    }
    print_headline("==============================", "SELF-TEST LOG:", revision);
    qz_printf(" - Current Log Index:        %d\n", log.index);
    // All 21 descriptors are shown in storage order, empty ones as a single EMPTY line; the index
    // is only printed, not used to choose a starting slot.
    for (int d = 1; d <= 21; ++d) print_self_test_descriptor(d, log.descriptors[d - 1]);
}

// Prints one comprehensive error data structure numbered `k`; true when it
// was not empty.
bool print_comprehensive_error_data(int k, const SmartErrorData& e) {
    // Returning false lets the walk pass over empty slots when it decides where to stop.
    if (all_zero(e)) {
        qz_printf("   . Error Data Structure - EMPTY !!!\n");
        return false;
    }
    qz_printf("   ==========================\n");
    qz_printf("   . Error Data Structure %d\n", k);
    qz_printf("   ==========================\n");
    print_error_registers(e);
    qz_printf("     > Life Timestamp:     0x%02x%02x (hours)\n", e.life_hours[1], e.life_hours[0]);
    return true;
}

// The walk through every sector's entries; it ends after the data
// structure numbered with the log's index.
void walk_comprehensive_entries(const uint8_t* data, size_t length, int index) {
    // Each of the 16 sectors is read at its own 512-byte offset; sectors beyond `length` come back
    // zero-filled and print as EMPTY entries.
    for (int s = 1; s <= static_cast<int>(kSmartDataSectors); ++s) {
        const SmartErrorLogSector sector =
            read_layout<SmartErrorLogSector>(data, length, (s - 1) * kSmartSectorBytes);
        for (int e = 1; e <= 5; ++e) {
            // k numbers entries across sectors, five per sector: sector 2, entry 3 gives k = 8.
            const int k = 5 * (s - 1) + e;
            const SmartErrorEntry& entry = sector.entries[e - 1];
            qz_printf(" - SECTOR %d: Error Log Entry Structure %d\n", s, e);
            for (int c = 1; c <= 5; ++c) print_command_data(c, entry.commands[c - 1]);
            // The walk ends at the first non-empty error structure whose number has reached the
            // index: with index 3 it stops after entry 3 if that has data, otherwise at the next
            // non-empty one; if none qualifies, all 80 entries print.
            if (print_comprehensive_error_data(k, entry.error) && k >= index) return;
        }
    }
}

void print_comprehensive_error_log(const uint8_t* data, size_t length) {
    // Only the first sector's header supplies version, index and error count; the headers of later
    // sectors are never read.
    const SmartErrorLogSector first = read_layout<SmartErrorLogSector>(data, length, 0);
    if (version_absent(first.version) || first.index == 0) {
        qz_printf("Device reports no Comprehensive SMART Error log, or not supported.\n");
        return;
    }
    print_headline("=====================================", "COMPREHENSIVE ERROR LOG:",
                   first.version);
    qz_printf(" - Error Log Index:              %d\n", first.index);
    qz_printf(" - Device Error Count:           %d\n", smart_u16(first.error_count));
    // The index is a single byte in this log, so the walk's stop number is at most 255.
    walk_comprehensive_entries(data, length, first.index);
}

// The 48-bit counterpart of print_comprehensive_error_data; true when the structure held data,
// which the extended walk needs for its stop rule.
bool print_ext_error_data(int k, const SmartExtErrorData& e) {
    if (all_zero(e)) {
        qz_printf("   . Extended Error Data Structure - EMPTY !!!\n");
        return false;
    }
    qz_printf("   ===================================\n");
    qz_printf("   . Extended Error Data Structure %d\n", k);
    qz_printf("   ===================================\n");
    qz_printf("     > Error Reg:          0x%02x\n", e.error);
    qz_printf("     > Sector Count Reg:   0x%02x%02x\n", e.sector_count[0], e.sector_count[1]);
    qz_printf("     > LBA:                0x%02x%02x%02x%02x%02x%02x\n", e.lba[5], e.lba[4],
              e.lba[3], e.lba[2], e.lba[1], e.lba[0]);
    qz_printf("     > Device Reg:         0x%02x\n", e.device);
    qz_printf("     > Status Reg:         0x%02x\n", e.status);
    print_extended_info_and_state(e.extended_info, e.state);
    qz_printf("     > Life Timestamp:     0x%02x%02x (hours)\n", e.life_hours[1], e.life_hours[0]);
    return true;
}

void walk_extended_entries(const uint8_t* data, size_t length, int index) {
    for (int s = 1; s <= static_cast<int>(kSmartDataSectors); ++s) {
        const SmartExtErrorLogSector sector =
            read_layout<SmartExtErrorLogSector>(data, length, (s - 1) * kSmartSectorBytes);
        for (int e = 1; e <= 4; ++e) {
            // Four entries per extended sector, so sector 3, entry 2 gives k = 10; the stop rule
            // matches the comprehensive walk.
            const int k = 4 * (s - 1) + e;
            const SmartExtErrorEntry& entry = sector.entries[e - 1];
            qz_printf(" - SECTOR %d: Extended Error Log Entry Structure %d\n", s, e);
            for (int c = 1; c <= 5; ++c) print_ext_command_data(c, entry.commands[c - 1]);
            if (print_ext_error_data(k, entry.error) && k >= index) return;
        }
    }
}

void print_extended_error_log(const uint8_t* data, size_t length) {
    const SmartExtErrorLogSector first = read_layout<SmartExtErrorLogSector>(data, length, 0);
    // The extended logs keep a two-byte index, read little-endian, while the version stays one
    // byte.
    const int index = smart_u16(first.index);
    if (version_absent(first.version) || index == 0) {
        qz_printf("Device reports no Extended Comprehensive SMART Error log, or not supported.\n");
        return;
    }
    print_headline("==============================================",
                   "EXTENDED COMPREHENSIVE ERROR LOG:", first.version);
    qz_printf(" - Error Log Index:         %d\n", index);
    qz_printf(" - Device Error Count:      %d\n", smart_u16(first.error_count));
    // Up to 16 sectors of four entries, 64 in all, can be walked.
    walk_extended_entries(data, length, index);
}

void print_ext_self_test_descriptor(int number, const SmartExtSelfTestDescriptor& d) {
    if (all_zero(d)) {
        qz_printf(" - Extended Self-Test Log Descriptor %d - EMPTY\n", number);
        return;
    }
    qz_printf(" - Extended Self-Test Log Descriptor %d\n", number);
    qz_printf("   > LBA Low Reg:        0x%02x\n", d.lba_low);
    qz_printf("   > Self-Test Status:   %s\n", self_test_status_text(d.status));
    qz_printf("   > Life Timestamp:     0x%02x%02x (hours)\n", d.life_hours[1], d.life_hours[0]);
    qz_printf("   > Checkpoint Byte:    0x%02x\n", d.checkpoint);
    // The failing LBA is six bytes in this log, printed most significant first, against four in
    // the self-test log.
    qz_printf("   > Failing LBA:        0x%02x%02x%02x%02x%02x%02x\n", d.failing_lba[5],
              d.failing_lba[4], d.failing_lba[3], d.failing_lba[2], d.failing_lba[1],
              d.failing_lba[0]);
}

void print_extended_self_test_log(const uint8_t* data, size_t length) {
    const SmartExtSelfTestLog log = read_layout<SmartExtSelfTestLog>(data, length, 0);
    const int index = smart_u16(log.index);
    if (version_absent(log.version) || index == 0) {
        qz_printf("Device reports no SMART Extended Self-Test log, or not supported.\n");
        return;
    }
    print_headline("=====================================", "EXTENDED SELF-TEST LOG:",
                   log.version);
    qz_printf(" - Current Log Index:           %d\n", index);
    // The 19 descriptors of 26 bytes run up to the reserved bytes at offset 498.
    for (int d = 1; d <= 19; ++d) print_ext_self_test_descriptor(d, log.descriptors[d - 1]);
}

// One attribute: id, name, threshold, the current value and whether the
// value has fallen to its threshold.
void print_attribute(const SmartAttributeReading& a) {
    // Known names already fill the 22 columns; %-22s pads the shorter unknown text with spaces so
    // the threshold column still lines up.
    qz_printf(" %3d %-22s Threshold: %03u", a.id, smart_attribute_name(a.id), a.threshold);
    // `crossed` is worked out in read_smart_attributes; this only picks the text for it.
    qz_printf(" Value: %03d (%s)\n", a.value,
              a.crossed ? "WARNING - THRESHOLD CROSSED!" : "Value is Normal");
}

void print_attributes(const uint8_t* data, size_t length) {
    // kSmartAttributeSlots readings give room for every non-empty slot read_smart_attributes can
    // fill.
    SmartAttributeReading readings[kSmartAttributeSlots];
    const int count = read_smart_attributes(data, length, readings);
    // -1 means the attribute revision was absent; a count of zero still prints the headline with
    // nothing under it.
    if (count < 0) {
        qz_printf("Device reports no SMART Attribute values, or not supported.\n");
        return;
    }
    // Read again only for the revision shown in the headline; the readings already carry
    // everything else.
    const SmartAttributeData d = read_layout<SmartAttributeData>(data, length, 0);
    print_headline("===============================", "SMART ATTRIBUTES:", smart_u16(d.revision));
    for (int i = 0; i < count; ++i) print_attribute(readings[i]);
}

using LogPrinter = void (*)(const uint8_t* data, size_t length);

// Indexed by the log number given to print_smart_log: 0 directory, 1 summary error log, 2
// self-test, 3 comprehensive, 4 extended comprehensive, 5 extended self-test, 6 attributes.
const LogPrinter kLogPrinters[] = {
    print_log_directory,           print_summary_error_log,  print_self_test_log,
    print_comprehensive_error_log, print_extended_error_log, print_extended_self_test_log,
    print_attributes,
};

}  // namespace

// The upper nibble selects the text: status 0x25 gives index 2, "INTERRUPTED BY HOST RESET", and
// the lower nibble is ignored.
const char* self_test_status_text(uint8_t status) { return kSelfTestStatusTexts[status >> 4]; }

const char* device_state_text(uint8_t state) { return kDeviceStateTexts[state >> 4]; }

// A linear search of the name table; the first matching id wins, and unlisted ids, 0 included, get
// "Unknown Attribute".
const char* smart_attribute_name(uint8_t id) {
    for (const AttributeName& entry : kAttributeNames)
        if (entry.id == id) return entry.name;
    return "Unknown Attribute";
}

// Fills `out` with one reading per non-empty slot, packed from index 0 in slot order, and returns
// how many; `out` needs room for kSmartAttributeSlots readings. Returns -1, writing nothing, when
// the revision marks the data absent.
int read_smart_attributes(const uint8_t* data, size_t length, SmartAttributeReading* out) {
    const SmartAttributeData d = read_layout<SmartAttributeData>(data, length, 0);
    if (version_absent(smart_u16(d.revision))) return -1;
    int count = 0;
    for (int i = 0; i < kSmartAttributeSlots; ++i) {
        const SmartAttribute& a = d.attributes[i];
        // Id 0 marks an unused slot; skipping it keeps `count` equal to the number of real
        // attributes.
        if (a.id == 0) continue;
        SmartAttributeReading& r = out[count++];
        r.id = a.id;
        // For id 194 the next line replaces this: a current byte of 0xE2 is -30 as int8_t and is
        // stored as 30.
        r.value = a.current;
        // The temperature's current byte is signed, and shown as its size.
        if (a.id == kTemperatureAttribute) r.value = abs(static_cast<int>(static_cast<int8_t>(a.current)));
        r.worst = a.worst;
        // Threshold i belongs to attribute slot i, whether or not earlier slots were skipped; its
        // four bytes are read little-endian.
        r.threshold = smart_u32(d.thresholds[i]);
        // A zero threshold is never crossed; otherwise a value at or below it is: value 5 with
        // threshold 5 is crossed, value 6 is not.
        r.crossed = r.threshold != 0 && static_cast<uint32_t>(r.value) <= r.threshold;
        r.raw = 0;
        // Builds the 48-bit raw value from raw[5] down to raw[0], so raw[0] ends up lowest: bytes
        // 10 00 00 00 00 01 give 0x010000000010.
        for (int b = 5; b >= 0; --b) r.raw = (r.raw << 8) | a.raw[b];
    }
    return count;
}

void print_smart_log(int log, const uint8_t* data, size_t length) {
    // Log numbers outside the seven table entries print nothing at all.
    if (log < 0 || log >= static_cast<int>(sizeof kLogPrinters / sizeof kLogPrinters[0])) return;
    kLogPrinters[log](data, length);
}
