// Windows: the RAID driver's configuration device, which takes system
// event log records.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace event_log_device {

constexpr char kDevicePath[] = "\\\\.\\QZConfig0";
constexpr DWORD kWriteRecord = 0x42003;

using DeviceControl = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD,
                                    LPOVERLAPPED);

// Opens `device` (read access, no sharing) and sends the record with
// `control` (DeviceIoControl on a real host): the record as input and, in a
// copy, as output. Returns 1 when sent, 0 when the device can't be opened
// or refuses the record.
int send_record(const char* device, DeviceControl control, const uint8_t* record, size_t size);

}  // namespace event_log_device
