// The simulated library's message catalogue: the numbers and priorities of
// the built-in message table, and the events the simulator itself raises.
#pragma once

#include <cstdint>

namespace qzsim {

// Message numbers of the events the model raises.
enum SimMessage : uint16_t {
    kMsgArrayCreated = 1001,
    kMsgArrayDeleted = 1002,
    kMsgCreateDone = 1003,
    kMsgCheckDone = 1004,
    kMsgBitmapCheckDone = 1005,
    kMsgTransformDone = 1006,
    kMsgRestoreDone = 1007,
    kMsgCopyDone = 1008,
    kMsgRebuildDone = 1009,
    kMsgTaskDone = 1010,  // any other task type
    kMsgTransformStarted = 1011,
    kMsgCopyStarted = 1012,
    kMsgArraySplit = 1013,
    kMsgArrayDegraded = 1020,
    kMsgArrayOffline = 1021,
    kMsgArrayLost = 1022,
    kMsgDiskSmartError = 1030,
    kMsgDiskRemoved = 1031,
    kMsgDiskInserted = 1032,
    kMsgControllerReset = 1040,
    kMsgControllerFailed = 1041,
    kMsgDiskFailed = 1042,
    kMsgDiskInitialized = 1043,
    kMsgSpareAdded = 1050,
    kMsgSpareRemoved = 1051,
    kMsgRescanDone = 1060,
    // Maintenance of arrays and disks.
    kMsgRebuildStarted = 1070,
    kMsgCheckStarted = 1071,
    kMsgTaskStopped = 1072,
    kMsgTaskPaused = 1073,
    kMsgTaskResumed = 1074,
    kMsgTaskPriority = 1075,
    kMsgArrayCache = 1076,
    kMsgArrayHidden = 1077,
    kMsgArrayUnhidden = 1078,
    kMsgArrayScan = 1079,
    kMsgArrayRenamed = 1080,
    kMsgArrayRecovered = 1081,
    kMsgArrayRemoved = 1082,
    kMsgArrayReturned = 1083,
    kMsgDiskSettings = 1084,
    kMsgCopyUnlinked = 1085,
};

struct CatalogEntry {
    uint16_t number;
    uint8_t priority;  // 1 very low .. 5 fatal, as in the library's table
};

// The built-in table: the named messages first, then plain informational
// numbers up to the table's 125 entries.
const CatalogEntry* builtin_message_table(int* count);

// Priority byte of `number` in the exported table; 0 when the table lacks it.
uint8_t message_priority(uint16_t number);

// The built-in priority of a simulator event (used when a scenario's own
// message table lacks the number).
uint8_t builtin_priority(uint16_t number);

// "VL", "IN", "WA", "CR" or "LG" for a table priority 1..5 (anything else
// reads as "IN").
const char* severity_code(uint8_t table_priority);

}  // namespace qzsim
