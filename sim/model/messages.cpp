/*
 * Builds the simulated library's built-in message table once, on first use, and answers priority
 * and severity queries against it and against the exported table. The table starts with the named
 * simulator events and is filled to kKxMessageTableEntries with plain numbers from 1100 at
 * priority 2. format_event first asks message_priority, then falls back to builtin_priority, then
 * turns the priority into a code with severity_code.
 */
#include "sim/model/messages.h"

#include "sim/exports/exports.h"

namespace qzsim {

namespace {

// These rows become the first entries of the table, in this order. Their count must stay at most
// kKxMessageTableEntries, or build_table writes past entries.
constexpr CatalogEntry kNamed[] = {
    {kMsgArrayCreated, 2},  {kMsgArrayDeleted, 2},    {kMsgCreateDone, 2},
    {kMsgCheckDone, 2},     {kMsgBitmapCheckDone, 2}, {kMsgTransformDone, 2},
    {kMsgRestoreDone, 2},   {kMsgCopyDone, 2},        {kMsgRebuildDone, 2},
    {kMsgTaskDone, 2},      {kMsgArrayDegraded, 3},   {kMsgArrayOffline, 4},
    {kMsgDiskFailed, 4},    {kMsgDiskInitialized, 2}, {kMsgSpareAdded, 2},
    {kMsgSpareRemoved, 2},  {kMsgRescanDone, 1},
    {kMsgRebuildStarted, 3}, {kMsgCheckStarted, 2},  {kMsgTaskStopped, 2},
    {kMsgTaskPaused, 2},     {kMsgTaskResumed, 2},   {kMsgTaskPriority, 1},
    {kMsgArrayCache, 1},     {kMsgArrayHidden, 2},   {kMsgArrayUnhidden, 2},
    {kMsgArrayScan, 1},      {kMsgArrayRenamed, 1},  {kMsgArrayRecovered, 3},
    {kMsgArrayRemoved, 3},   {kMsgArrayReturned, 2}, {kMsgDiskSettings, 1},
    {kMsgCopyUnlinked, 2},
    {kMsgTransformStarted, 2}, {kMsgCopyStarted, 2}, {kMsgArraySplit, 2},
    // Further numbers a real controller sends.
    {kMsgArrayLost, 5},       {kMsgDiskSmartError, 3},  {kMsgDiskRemoved, 4},
    {kMsgDiskInserted, 2},    {kMsgControllerReset, 3}, {kMsgControllerFailed, 5},
};

struct Table {
    CatalogEntry entries[kKxMessageTableEntries];
    int count;
};

Table build_table() {
    Table t{};
    for (const CatalogEntry& e : kNamed) t.entries[t.count++] = e;
    // Plain informational messages fill the rest, numbered from 1100.
    uint16_t number = 1100;
    while (t.count < kKxMessageTableEntries) t.entries[t.count++] = {number++, 2};
    return t;
}

const Table& table() {
    // Built on the first call only. Every later call returns the same table.
    static const Table t = build_table();
    return t;
}

}  // namespace

const CatalogEntry* builtin_message_table(int* count) {
    *count = table().count;
    return table().entries;
}

uint8_t message_priority(uint16_t number) {
    // A matching entry with priority 0 is skipped, so 0 means the number is absent or unranked.
    for (const KxMessageEntry& e : KX_MessageLookupTable_1)
        if (e.number == number && e.priority != 0) return e.priority;
    return 0;
}

uint8_t builtin_priority(uint16_t number) {
    for (int i = 0; i < table().count; ++i)
        if (table().entries[i].number == number) return table().entries[i].priority;
    // Unknown numbers read as 2, the same as the filler entries.
    return 2;
}

const char* severity_code(uint8_t table_priority) {
    switch (table_priority) {
        case 1: return "VL";
        case 3: return "WA";
        case 4: return "CR";
        case 5: return "LG";
        default: return "IN";
    }
}

}  // namespace qzsim
