// The management library's C interface: the records it exchanges, the
// codes it returns and takes, and every function it exports. The tool's
// binding (src/platform) and the simulated controller (sim/) both include
// this one header, so no signature or code is written twice.
//
// Every function is listed once in the KX_*_FUNCTIONS tables below; the
// binding, the simulator's exports and the null-group guards are all
// generated from them.
#pragma once

#include <cstddef>
#include <cstdint>

// The 36-byte record by which the library names one controller core
// instance. Exchanged with the library byte for byte.
struct ControllerGroup {
    // Offset 0, four bytes. The two name fields follow at offsets 4 and 20, so the record is 4 +
    // 16 + 16 bytes with no padding: char arrays need no alignment, and 36 is a multiple of 4.
    uint32_t group_id;
    // Sixteen bytes exchanged as they stand. Nothing here says a name ends with a NUL inside the
    // field, so a reader should bound it by the 16 bytes rather than rely on a terminator.
    char machine[16];
    // The second 16-byte name field, at offset 20, ends the record at byte 36.
    char core_name[16];
};
// Fails the build if a member is added, resized or padded. This matters because
// KX_APIGetCoreInstances fills a table of these records whose size it takes in bytes
// (table_bytes), and every group function is handed one by pointer. For example, a table of 8
// records is 8 × 36 = 288 bytes.
static_assert(sizeof(ControllerGroup) == 36, "ControllerGroup is 36 bytes");

// One entry of the library's exported message table.
struct KxMessageEntry {
    // The fields sit at offsets 0 (two bytes), 2 (one byte) and 3 (thirteen bytes kept opaque).
    // That is 2 + 1 + 13 = 16 bytes, so the uint16_t's two-byte alignment leaves no padding.
    uint16_t number;
    uint8_t priority;
    uint8_t rest[13];
};
// With this size, entry i of an array of these records starts at byte 16 × i. For example, entry
// 124, the last of kKxMessageTableEntries, starts at byte 1984.
static_assert(sizeof(KxMessageEntry) == 16, "message table entries are 16 bytes");
// The message table therefore covers 125 × 16 = 2000 bytes, and valid entry indexes run from 0 to
// 124.
constexpr int kKxMessageTableEntries = 125;

// Results the tool tells apart.
constexpr int kKxSuccess = 1;
constexpr int kKxSmartErrors = 75;  // a drive reports SMART errors
// KX_ApiGetUserMessage returns this when it fills buffer8192 with a message. EventQueueTest's take
// compares the result with 53 and treats anything else as no event pending.
constexpr int kKxUserMessage = 53;  // KX_ApiGetUserMessage delivered a message

// Array type codes: the library is told a family, not a level; the set
// layout says how the disks are grouped inside it.
constexpr uint32_t kTypeConcatenation = 7159;  // 0x1BF7: linear, volume
// The three family codes are consecutive, 7157 to 7159. Each travels as the int type_code of
// KX_ApiGetCreateInfo, KX_ApiCreateLogicalDevice, KX_ApiGetTransformInfo,
// KX_ApiTransformLogicalDevice and KX_ApiSplitLogicalDevice, next to set_count and disks_per_set.
constexpr uint32_t kTypeStripeMirror = 7158;   // 0x1BF6: RAID0, RAID1, RAID1n, RAID10, RAID10n
constexpr uint32_t kTypeParity = 7157;         // 0x1BF5: RAID5, RAID50

// Create flags word bits.
constexpr uint32_t kCreateScanArray = 0x400;
// Also part of kCreateCopyDestination: 0x9000 is 0x8000 | 0x1000, so a copy's destination carries
// this no-sync bit plus the copy's own bit, 0x8000.
constexpr uint32_t kCreateNoSync = 0x1000;
// Each create flag is a single bit ORed into the flags word of KX_ApiCreateLogicalDevice. For
// example, kCreateScanArray | kCreateZero is 0x400 | 0x10000 = 0x10400.
constexpr uint32_t kCreateLeaveExistingData = 0x4000;
constexpr uint32_t kCreateZero = 0x10000;

// Cache mode bit masks (arrays and disks).
constexpr uint32_t kCacheRead = 0x80000000u;
// The cache masks use the word's top two bits and travel as cache_mode to
// KX_ApiCreateLogicalDevice and KX_ApiManageCacheLogicalDevice.
constexpr uint32_t kCacheWrite = 0x40000000u;
// This is kCacheRead | kCacheWrite: 0x80000000 | 0x40000000 = 0xC0000000.
constexpr uint32_t kCacheReadWrite = 0xC0000000u;

// Create flags that a copy's destination is made with: no synchronisation,
// and the copy's own bit.
constexpr uint32_t kCreateCopyDestination = 0x9000;

// Attribute words of KX_ApiManageAttributeLogicalDevice: a select bit per
// attribute, and the attribute's value bit (also the configuration text's
// AT: field).
constexpr uint32_t kAttrSelectHidden = 0x2000000;
// Each select bit is its value bit shifted left 16: 0x200 << 16 = 0x2000000 and 0x400 << 16 =
// 0x4000000. So a word that selects scan and carries its value bit is 0x4000000 | 0x400 =
// 0x4000400.
constexpr uint32_t kAttrSelectScan = 0x4000000;
// The same value bits appear in the configuration text's AT: field, so AT: 0x600 (0x200 | 0x400)
// reads as both hidden and scan.
constexpr uint32_t kAttrHidden = 0x200;
constexpr uint32_t kAttrScan = 0x400;

// Disk feature bits (the configuration text's FE: field).
constexpr uint32_t kFeatureWriteCache = 0x1;
// These are bits of one FE: value. For example, 0x5 means write cache and SMART polling are set,
// with read cache clear.
constexpr uint32_t kFeatureReadCache = 0x2;
// Masks both cache bits, 0x1 | 0x2. ANDing an FE: value with it keeps only the cache state, e.g.
// 0x7 & 0x3 = 0x3.
constexpr uint32_t kFeatureCacheBits = 0x3;
constexpr uint32_t kFeatureSmartPoll = 0x4;

// Disk port type bits (the configuration text's PT: field).
constexpr uint32_t kPort1_5Gb = 0x1;
// Speed bits occupy the low byte, the SATA bits the next byte, and SAS bit 16. One PT: value can
// therefore carry a speed and a kind at once: 0x202 is 3Gb with SATA NCQ.
constexpr uint32_t kPort3Gb = 0x2;
constexpr uint32_t kPortSata = 0x100;
constexpr uint32_t kPortSataNcq = 0x200;
constexpr uint32_t kPortSas = 0x10000;

// Operation codes of KX_ApiManagePhysicalDevice and ...Buf.
constexpr int kDiskWriteCacheOn = 0x4000;
// The cache, power, acoustic and SMART-poll operations come in pairs of adjacent codes, with the
// off code one above the on code.
constexpr int kDiskWriteCacheOff = 0x4001;
constexpr int kDiskReadCacheOn = 0x4002;
constexpr int kDiskReadCacheOff = 0x4003;
// The second blink operation has the lower code, 0x4005; the first has 0x4006.
constexpr int kDiskBlinkSecond = 0x4005;
constexpr int kDiskBlinkFirst = 0x4006;
constexpr int kDiskPowerOn = 0x4009;
constexpr int kDiskPowerOff = 0x400A;
constexpr int kDiskAcousticOn = 0x400B;
constexpr int kDiskAcousticOff = 0x400C;
// Logs 0 to 5 give 0x400E to 0x4013, which ends just below kDiskSmartAttributes at 0x4014. A log
// number of 6 would land on that code.
constexpr int kDiskSmartFirstLog = 0x400E;  // + log number 0..5
constexpr int kDiskSmartAttributes = 0x4014;
constexpr int kDiskAcousticQuery = 0x4019;
constexpr int kDiskPowerQuery = 0x401A;
// kFeatureSmartPoll (0x4) is the FE: field's bit of the same name.
constexpr int kDiskSmartPollOn = 0x401B;
constexpr int kDiskSmartPollOff = 0x401C;

// Task control codes of KX_ApiTaskControlLogicalDevice.
constexpr uint32_t kTaskPause = 0x6000;
constexpr uint32_t kTaskResume = 0x6001;
constexpr uint32_t kTaskRemove = 0x6002;

// Functions whose first argument is the current group's record.
// X(return type, name, (parameter list), (argument names))
#define KX_GROUP_FUNCTIONS(X)                                                                        \
    X(int, KX_ApiGetCoreConfigString,                                                                \
      (ControllerGroup * g, char* buffer, int size, int a4, int a5, int a6),                          \
      (g, buffer, size, a4, a5, a6))                                                                 \
    X(int, KX_ApiArrayToOsDevice, (ControllerGroup * g, int array_number, char* name32),             \
      (g, array_number, name32))                                                                     \
    X(int, KX_ApiManagePhysicalDeviceBuf,                                                            \
      (ControllerGroup * g, int count, const char* names, int a4, int op, void* data, int size,      \
       int a8, int a9),                                                                              \
      (g, count, names, a4, op, data, size, a8, a9))                                                 \
    X(int, KX_ApiGetCreateInfo,                                                                      \
      (ControllerGroup * g, int type_code, int disk_count, int spare_count, int a5, int a6, int a7,  \
       int a8, int set_count, int disks_per_set, const char* disk_names, const char* spare_names,    \
       int a13, int a14, int d_spare, int a16, int a17, int a18, void* info168),                     \
      (g, type_code, disk_count, spare_count, a5, a6, a7, a8, set_count, disks_per_set, disk_names,  \
       spare_names, a13, a14, d_spare, a16, a17, a18, info168))                                      \
    X(int, KX_ApiCreateLogicalDevice,                                                                \
      (ControllerGroup * g, int type_code, int disk_count, int spare_count, uint32_t cache_mode,     \
       uint32_t flags, uint32_t size_low, uint32_t size_high, int set_count, int disks_per_set,      \
       const char* disk_names, const char* spare_names, const char* name, int name_length,           \
       int priority, int a16, int d_spare, uint32_t id_low, uint32_t id_high, int a20, char* out132), \
      (g, type_code, disk_count, spare_count, cache_mode, flags, size_low, size_high, set_count,     \
       disks_per_set, disk_names, spare_names, name, name_length, priority, a16, d_spare, id_low,    \
       id_high, a20, out132))                                                                        \
    X(int, KX_ApiDeleteLogicalDevice,                                                                \
      (ControllerGroup * g, int count, const void* layout, int a4, int a5, int a6),                  \
      (g, count, layout, a4, a5, a6))                                                                \
    X(int, KX_ApiInitializePhysicalDevice,                                                           \
      (ControllerGroup * g, int count, const char* name, int a4, int a5, int a6),                    \
      (g, count, name, a4, a5, a6))                                                                  \
    X(int, KX_ApiGetTransformInfo,                                                                   \
      (ControllerGroup * g, const char* source_name, int type_code, int disk_count, int a5, int a6,  \
       int a7, int a8, int set_count, int disks_per_set, const char* disk_names, int a12, int a13,   \
       int a14, int d_spare, int a16, void* info140),                                                \
      (g, source_name, type_code, disk_count, a5, a6, a7, a8, set_count, disks_per_set, disk_names,  \
       a12, a13, a14, d_spare, a16, info140))                                                        \
    X(int, KX_ApiTransformLogicalDevice,                                                             \
      (ControllerGroup * g, const char* source_name, int type_code, int disk_count, int a5, int a6,  \
       uint32_t size_low, uint32_t size_high, int set_count, int disks_per_set,                      \
       const char* disk_names, int a12, int priority, int a14, int d_spare, int a16),                \
      (g, source_name, type_code, disk_count, a5, a6, size_low, size_high, set_count,                \
       disks_per_set, disk_names, a12, priority, a14, d_spare, a16))                                 \
    X(int, KX_ApiCopyLogicalDevice,                                                                  \
      (ControllerGroup * g, const char* source_name, const char* destination_name, int a4, int a5,   \
       int unlink, int priority, int a8),                                                            \
      (g, source_name, destination_name, a4, a5, unlink, priority, a8))                              \
    X(int, KX_ApiSplitLogicalDevice,                                                                 \
      (ControllerGroup * g, const char* array_name, int type_code, int disk_count, int first_count,  \
       int per_mirror, const char* disk_names, int hide, int a9),                                    \
      (g, array_name, type_code, disk_count, first_count, per_mirror, disk_names, hide, a9))         \
    X(int, KX_ApiRescan, (ControllerGroup * g, int a2, int a3), (g, a2, a3))                         \
    X(int, KX_ApiManageSpare,                                                                        \
      (ControllerGroup * g, const char* array_name, int a3, const char* disk_name, int add,          \
       int global, int a7),                                                                          \
      (g, array_name, a3, disk_name, add, global, a7))                                               \
    X(int, KX_ApiRemoveAllSpareLogicalDevice, (ControllerGroup * g, const char* array_name, int a3), \
      (g, array_name, a3))                                                                           \
    X(int, KX_ApiManageCacheLogicalDevice,                                                           \
      (ControllerGroup * g, const char* array_name, uint32_t cache_mode, int a4),                    \
      (g, array_name, cache_mode, a4))                                                               \
    X(int, KX_ApiCheckLogicalDevice,                                                                 \
      (ControllerGroup * g, const char* array_name, int bitmap, int stop, int a5),                   \
      (g, array_name, bitmap, stop, a5))                                                             \
    X(int, KX_ApiManagePriorityLogicalDevice,                                                        \
      (ControllerGroup * g, const char* array_name, int priority, int a4),                           \
      (g, array_name, priority, a4))                                                                 \
    X(int, KX_ApiTaskControlLogicalDevice,                                                           \
      (ControllerGroup * g, uint32_t task_code, int a3, const char* array_name, int a5, int a6),     \
      (g, task_code, a3, array_name, a5, a6))                                                        \
    X(int, KX_ApiManageRecoverLogicalDevice, (ControllerGroup * g, const char* array_name, int a3),  \
      (g, array_name, a3))                                                                           \
    X(int, KX_ApiManageAttributeLogicalDevice,                                                       \
      (ControllerGroup * g, const char* array_name, uint32_t attribute_word, int a4),                \
      (g, array_name, attribute_word, a4))                                                           \
    X(int, KX_ApiOfflineLogicalDevice,                                                               \
      (ControllerGroup * g, int count, const char* names, int a4, int a5),                           \
      (g, count, names, a4, a5))                                                                     \
    X(int, KX_ApiManageDevicePrivateLogicalDevice,                                                   \
      (ControllerGroup * g, const char* array_name, const char* name, int name_length, int a5),      \
      (g, array_name, name, name_length, a5))                                                        \
    X(int, KX_ApiManagePhysicalDevice,                                                               \
      (ControllerGroup * g, int count, const char* names, int a4, int op, int a6),                   \
      (g, count, names, a4, op, a6))                                                                 \
    X(int, KX_BufferPrintApiGetStats, (ControllerGroup * g, char* buffer, int a3, int a4, int a5),   \
      (g, buffer, a3, a4, a5))                                                                       \
    X(uint64_t, KX_FindControllerSerialNumber, (ControllerGroup * g, int controller),                \
      (g, controller))                                                                               \
    X(int, KX_ApiUpdateFirmwareInit,                                                                 \
      (ControllerGroup * g, const void* image, uint32_t image_bytes, uint64_t serial, int a5,        \
       uint32_t* frame_count),                                                                       \
      (g, image, image_bytes, serial, a5, frame_count))                                              \
    X(int, KX_ApiGetUserMessage,                                                                     \
      (ControllerGroup * g, void* buffer8192, int size_wide, uint32_t* sequence, int a5),            \
      (g, buffer8192, size_wide, sequence, a5))

// Functions without a group record.
#define KX_PLAIN_FUNCTIONS(X)                                                                        \
    X(int, KX_APIGetCoreInstances,                                                                   \
      (ControllerGroup * table, int table_bytes, int* group_count, int a4, int a5),                  \
      (table, table_bytes, group_count, a4, a5))                                                     \
    X(int, KX_GetTokenNumber, (const char* text, const char* prefix), (text, prefix))                \
    X(int, KX_ApiReadFirmwareFileVersion, (const void* image, char* version32), (image, version32))  \
    X(int, KX_ApiUpdateFirmwareFrame, (void), ())                                                    \
    X(int, KX_ApiUpdateFirmwareFinish, (void), ())                                                   \
    X(void*, KXTL_Alloc, (uint32_t size), (size))                                                    \
    X(void, KXTL_Free, (void* buffer), (buffer))                                                     \
    X(void, kx_w_to_s_copy, (char* destination, const void* wide_source), (destination, wide_source))

// X is called with four arguments: return type, name, a parenthesised parameter list and
// parenthesised argument names. Because the lists are wrapped in parentheses, their inner commas
// don't split macro arguments. An X can therefore both declare `r n p` and forward a call as `n
// a`; for example, KX_ApiUpdateFirmwareFrame forwards as `KX_ApiUpdateFirmwareFrame()`. The plain
// functions expand before the group ones.
#define KX_ALL_FUNCTIONS(X) KX_PLAIN_FUNCTIONS(X) KX_GROUP_FUNCTIONS(X)

// The exported data table's name.
#define KX_MESSAGE_TABLE_SYMBOL "KX_MessageLookupTable_1"

