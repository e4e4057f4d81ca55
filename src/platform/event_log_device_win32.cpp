#include "platform/event_log_device.h"

#include <vector>

namespace event_log_device {

int send_record(const char* device, DeviceControl control, const uint8_t* record, size_t size) {
    const bool open_only = record == nullptr && size == 0;
    if (!open_only && (record == nullptr || size == 0 || size > 65536)) return 0;
    HANDLE handle = CreateFileA(device, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    if (open_only) {
        CloseHandle(handle);
        return 1;
    }
    // The driver may write its reply into the output buffer: it gets its own
    // copy, so the caller's record stays as it was.
    std::vector<uint8_t> input(record, record + size);
    std::vector<uint8_t> output(record, record + size);
    DWORD returned = 0;
    BOOL sent = control(handle, kWriteRecord, input.data(), static_cast<DWORD>(size),
                        output.data(), static_cast<DWORD>(size), &returned, nullptr);
    CloseHandle(handle);
    return sent ? 1 : 0;
}

}  // namespace event_log_device
