// The SMART data of one ATA disk as the library returns it: the log
// directory, the error logs, the self-test logs and the attribute data.
// Every structure is byte-packed and little-endian as on the disk; the
// multi-byte fields are byte arrays, read with the helpers below, so no
// field depends on the host's alignment or byte order.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kSmartSectorBytes = 512;
constexpr size_t kSmartDataSectors = 16;
constexpr size_t kSmartDataBytes = kSmartSectorBytes * kSmartDataSectors;  // 8192

#pragma pack(push, 1)

// Log 0: how many sectors each log address holds.
struct SmartLogDirectory {
    uint8_t version[2];
    uint8_t sectors[255][2];  // entry n - 1: log address n, at byte 2n
};

// One command that led up to an error (summary and comprehensive logs).
struct SmartCommandData {
    uint8_t device_control;
    uint8_t features;
    uint8_t sector_count;
    uint8_t lba_low;
    uint8_t lba_mid;
    uint8_t lba_high;
    uint8_t device;
    uint8_t command;
    uint8_t timestamp_ms[4];
};

// The registers and device state when an error happened.
struct SmartErrorData {
    uint8_t reserved;
    uint8_t error;
    uint8_t sector_count;
    uint8_t lba_low;
    uint8_t lba_mid;
    uint8_t lba_high;
    uint8_t device;
    uint8_t status;
    uint8_t extended_info[19];
    uint8_t state;
    uint8_t life_hours[2];
};

struct SmartErrorEntry {
    SmartCommandData commands[5];
    SmartErrorData error;
};

// Log 1, and every sector of log 3 (only the first sector's header counts).
struct SmartErrorLogSector {
    uint8_t version;
    uint8_t index;
    SmartErrorEntry entries[5];
    uint8_t error_count[2];
    uint8_t reserved[57];
    uint8_t checksum;
};

// The 48-bit forms of the same structures (log 4).
struct SmartExtCommandData {
    uint8_t device_control;
    uint8_t features[2];      // low, high
    uint8_t sector_count[2];  // low, high
    uint8_t lba[6];           // lowest byte first
    uint8_t device;
    uint8_t command;
    uint8_t reserved;
    uint8_t timestamp_ms[4];
};

struct SmartExtErrorData {
    uint8_t reserved;
    uint8_t error;
    uint8_t sector_count[2];  // low, high
    uint8_t lba[6];           // lowest byte first
    uint8_t device;
    uint8_t status;
    uint8_t extended_info[19];
    uint8_t state;
    uint8_t life_hours[2];
};

struct SmartExtErrorEntry {
    SmartExtCommandData commands[5];
    SmartExtErrorData error;
};

struct SmartExtErrorLogSector {
    uint8_t version;
    uint8_t reserved0;
    uint8_t index[2];
    SmartExtErrorEntry entries[4];
    uint8_t error_count[2];
    uint8_t reserved[9];
    uint8_t checksum;
};

// Log 2.
struct SmartSelfTestDescriptor {
    uint8_t lba_low;
    uint8_t status;
    uint8_t life_hours[2];
    uint8_t checkpoint;
    uint8_t failing_lba[4];  // lowest byte first
    uint8_t vendor[15];
};

struct SmartSelfTestLog {
    uint8_t revision[2];
    SmartSelfTestDescriptor descriptors[21];
    uint8_t vendor[2];
    uint8_t index;
    uint8_t reserved[2];
    uint8_t checksum;
};

// Log 5.
struct SmartExtSelfTestDescriptor {
    uint8_t lba_low;
    uint8_t status;
    uint8_t life_hours[2];
    uint8_t checkpoint;
    uint8_t failing_lba[6];  // lowest byte first
    uint8_t vendor[15];
};

struct SmartExtSelfTestLog {
    uint8_t version;
    uint8_t reserved0;
    uint8_t index[2];
    SmartExtSelfTestDescriptor descriptors[19];
    uint8_t reserved[13];
    uint8_t checksum;
};

// Log 6: the attribute values, and each attribute's threshold as a 32-bit
// word behind them (the library puts the threshold sector's values there).
struct SmartAttribute {
    uint8_t id;  // 0: empty entry
    uint8_t flags[2];
    uint8_t current;
    uint8_t worst;
    uint8_t raw[6];
    uint8_t reserved;
};

struct SmartAttributeData {
    uint8_t revision[2];
    SmartAttribute attributes[30];
    uint8_t thresholds[30][4];
    uint8_t rest[30];
};

#pragma pack(pop)

static_assert(sizeof(SmartLogDirectory) == 512, "log directory is one sector");
static_assert(sizeof(SmartCommandData) == 12, "command data structure is 12 bytes");
static_assert(sizeof(SmartErrorData) == 30, "error data structure is 30 bytes");
static_assert(sizeof(SmartErrorEntry) == 90, "error log entry is 90 bytes");
static_assert(sizeof(SmartErrorLogSector) == 512, "error log is one sector");
static_assert(offsetof(SmartErrorLogSector, error_count) == 452, "error count at 452");
static_assert(sizeof(SmartExtCommandData) == 18, "extended command data structure is 18 bytes");
static_assert(sizeof(SmartExtErrorData) == 34, "extended error data structure is 34 bytes");
static_assert(sizeof(SmartExtErrorEntry) == 124, "extended error log entry is 124 bytes");
static_assert(sizeof(SmartExtErrorLogSector) == 512, "extended error log sector");
static_assert(offsetof(SmartExtErrorLogSector, error_count) == 500, "extended count at 500");
static_assert(sizeof(SmartSelfTestDescriptor) == 24, "self-test descriptor is 24 bytes");
static_assert(sizeof(SmartSelfTestLog) == 512, "self-test log is one sector");
static_assert(offsetof(SmartSelfTestLog, index) == 508, "self-test index at 508");
static_assert(sizeof(SmartExtSelfTestDescriptor) == 26, "extended self-test descriptor");
static_assert(sizeof(SmartExtSelfTestLog) == 512, "extended self-test log is one sector");
static_assert(offsetof(SmartExtSelfTestLog, reserved) == 498, "descriptors end at 497");
static_assert(sizeof(SmartAttribute) == 12, "attribute entry is 12 bytes");
static_assert(offsetof(SmartAttributeData, thresholds) == 362, "thresholds follow the entries");
static_assert(sizeof(SmartAttributeData) == 512, "attribute data is one sector");

inline uint16_t smart_u16(const uint8_t (&bytes)[2]) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline uint32_t smart_u32(const uint8_t (&bytes)[4]) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}
