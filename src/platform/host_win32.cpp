// The native host on Windows, for a vendor management library: the system
// directory, the SCSI address and inquiry requests for the system volume,
// the drivers' version resources and the RAID driver's configuration
// device, with the OS services of os_win32.cpp. The event's text for the
// host's own log goes to the debug output.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/event_log_device.h"
#include "platform/host.h"
#include "platform/os.h"
#include "platform/version_resource.h"

namespace host {

namespace {

constexpr DWORD kScsiGetAddress = 0x41018;
constexpr DWORD kScsiGetInquiryData = 0x4100C;

unsigned system_directory(char* path, unsigned room) { return GetSystemDirectoryA(path, room); }

// Opens "\\.\NAME" for reading and writing, shared, as the SCSI requests need.
HANDLE open_device(const char* name) {
    char path[64];
    snprintf(path, sizeof path, "\\\\.\\%s", name);
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

int volume_scsi_address(const char* volume, ScsiAddress* address) {
    if (volume == nullptr || address == nullptr) return 0;
    HANDLE device = open_device(volume);
    if (device == INVALID_HANDLE_VALUE) return 0;
    uint8_t reply[8] = {};
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(device, kScsiGetAddress, nullptr, 0, reply, sizeof reply, &returned,
                              nullptr);
    CloseHandle(device);
    if (!ok) return 0;
    *address = {reply[4], reply[5], reply[6], reply[7]};
    return 1;
}

int scsi_port_inquiry_data(int port, uint8_t* buffer, size_t room, size_t* returned) {
    if (buffer == nullptr || returned == nullptr) return 0;
    char name[32];
    snprintf(name, sizeof name, "Scsi%d:", port);
    HANDLE device = open_device(name);
    if (device == INVALID_HANDLE_VALUE) return 0;
    DWORD got = 0;
    BOOL ok = DeviceIoControl(device, kScsiGetInquiryData, nullptr, 0, buffer,
                              static_cast<DWORD>(room), &got, nullptr);
    CloseHandle(device);
    if (!ok) return 0;
    *returned = got;
    return 1;
}

int write_event_log(const uint8_t* record, size_t size) {
    return event_log_device::send_record(event_log_device::kDevicePath, DeviceIoControl, record,
                                         size);
}

}  // namespace

const Operations kNativeHost = {
    system_directory,      system_directory_volume, stay_silent,
    volume_scsi_address,   scsi_port_inquiry_data,
    winver::file_product_version,
    os::sleep_ms,          os::now,                os::monotonic_ms,
    os::local_time,
    os::key_watch_begin,   os::key_pressed,     os::key_watch_end,
    os::read_file,         os::start_program,   os::tend_programs,   os::end_programs,
    os::computer_name,     write_event_log,     os::system_log,
    os::tcp_connect,       os::tcp_send,        os::tcp_receive,
    os::tcp_close,
    os::hold_follow_lock,  os::catch_stop_signals, os::stop_requested,
    no_reading_view,       no_reading_view,
};

}  // namespace host
