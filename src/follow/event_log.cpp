/*
 * Builds the 44-byte record of an event for the host's event log device and writes it there. The
 * message code comes from the library's message table: the priority byte of the entry matching the
 * event number's low 16 bits becomes a two-bit severity. write_event_log_record first probes the
 * device with an empty write, then builds the code, fills the record and writes it, printing one
 * line and returning 0 on each failure.
 */
#include "follow/event_log.h"

#include <cstring>

#include "text/console.h"
#include "platform/host.h"
#include "platform/kx_api.h"

namespace {

constexpr uint32_t kEventLogFacility = 0x01E00000u;
constexpr uint16_t kArgumentCount = 8;
// What the device open reports when the driver's device is not there.
constexpr int kDeviceNotFound = 2;

void put_u32(uint8_t* at, uint32_t v) {
    // Little-endian: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

int severity_of(uint8_t table_priority) {
    switch (table_priority) {
        case 1:
        case 2: return 1;
        case 3: return 2;
        case 4:
        case 5: return 3;
        // 0 means the priority can't be translated; the caller reports it.
        default: return 0;
    }
}

int device_missing() {
    // The fixed code 2 is printed whatever the host's write reported.
    qz_printf("Error: CreatFile Failed : %d\n", kDeviceNotFound);
    return 0;
}

}  // namespace

int event_log_message_code(uint32_t event_number, const KxMessageEntry* table, uint32_t* code) {
    // Only the low 16 bits are compared, so 0x10068 finds the first entry numbered 0x68.
    const uint16_t number = static_cast<uint16_t>(event_number & 0xFFFFu);
    const KxMessageEntry* entry = nullptr;
    for (int i = 0; table != nullptr && i < kKxMessageTableEntries && entry == nullptr; ++i)
        if (table[i].number == number) entry = &table[i];
    if (entry == nullptr) {
        qz_printf("Couldn't translate message number %d\n", static_cast<int>(event_number));
        return 0;
    }
    int severity = severity_of(entry->priority);
    if (severity == 0) {
        qz_printf("Couldn't translate priority %d\n", entry->priority);
        return 0;
    }
    *code = (static_cast<uint32_t>(severity) << 30) | kEventLogFacility | number;
    return 1;
}

void fill_event_log_record(uint32_t code, const uint32_t (&arguments)[kEventArguments],
                           uint8_t (&record)[kEventLogRecordSize]) {
    // Clears the two reserved bytes at 10 and 11, which nothing else writes.
    memset(record, 0, sizeof record);
    put_u32(record, code);
    put_u32(record + 4, code);
    record[8] = static_cast<uint8_t>(kArgumentCount & 0xFF);
    record[9] = static_cast<uint8_t>(kArgumentCount >> 8);
    for (int i = 0; i < kEventArguments; ++i) put_u32(record + 12 + 4 * i, arguments[i]);
}

// The device is opened before the message table is looked at, so that a
// missing device is what gets reported, whatever the event.
int write_event_log_record(uint32_t event_number, const uint32_t (&arguments)[kEventArguments]) {
    if (!host::operations.write_event_log(nullptr, 0)) return device_missing();
    uint32_t code = 0;
    if (!event_log_message_code(event_number, kx::message_table(), &code)) return 0;
    uint8_t record[kEventLogRecordSize];
    fill_event_log_record(code, arguments, record);
    if (!host::operations.write_event_log(record, sizeof record)) return device_missing();
    return 1;
}
