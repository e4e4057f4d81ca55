// The native host on POSIX systems, for a vendor management library on
// Linux. The facts the tool takes from Windows are absent here: there is
// no system directory, no SCSI address or inquiry request, no driver
// version resource and no RAID driver configuration device, so their
// callers take their "not found" and failure paths. The host's syslog
// stands in for the event log.
#include <cstdio>

#include "platform/host.h"
#include "platform/os.h"

namespace host {

namespace {

unsigned no_system_directory(char*, unsigned) { return 0; }

int no_volume_scsi_address(const char*, ScsiAddress*) { return 0; }

int no_scsi_port_inquiry_data(int, uint8_t*, size_t, size_t*) { return 0; }

int no_file_product_version(const char*, const char*, char* version, size_t room) {
    if (version != nullptr && room > 0) snprintf(version, room, "%s", "Unknown");
    return 0;
}

int no_event_log_device(const uint8_t*, size_t) { return 0; }

}  // namespace

const Operations kNativeHost = {
    no_system_directory,   no_volume_scsi_address, no_scsi_port_inquiry_data,
    no_file_product_version,
    os::sleep_ms,          os::now,                os::monotonic_ms,
    os::local_time,
    os::key_watch_begin,   os::key_pressed,        os::key_watch_end,
    os::read_file,         os::start_program,      os::tend_programs,
    os::computer_name,     no_event_log_device,    os::system_log,
    os::tcp_connect,       os::tcp_send,           os::tcp_receive,
    os::tcp_close,
    os::hold_follow_lock,  os::catch_stop_signals, os::stop_requested,
};

}  // namespace host
