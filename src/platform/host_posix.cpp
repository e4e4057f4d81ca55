// The native host on POSIX systems, for a vendor management library on
// Linux. The facts the tool takes from the Windows storage stack and
// version resources come from the Linux layer (linux_host.h), which reads
// /proc and /sys: the system's disks, their SCSI addresses, the SCSI
// hosts' inquiry data and the driver modules' versions. There is no system
// directory and no RAID driver configuration device, so their callers take
// their "not found" and failure paths; the host's syslog stands in for the
// event log.
#include "platform/host.h"
#include "platform/linux_host.h"
#include "platform/os.h"

namespace host {

namespace {

unsigned no_system_directory(char*, unsigned) { return 0; }

int system_volumes(SystemVolumes* volumes) {
    return linux_host::system_volumes(linux_host_root(), volumes);
}

int volume_scsi_address(const char* volume, ScsiAddress* address) {
    return linux_host::volume_scsi_address(linux_host_root(), volume, address);
}

int scsi_port_inquiry_data(int port, uint8_t* buffer, size_t room, size_t* returned) {
    return linux_host::scsi_port_inquiry_data(linux_host_root(), port, buffer, room, returned);
}

// The driver's module version; the drivers directory means nothing here.
int module_version(const char*, const char* file_name, char* version, size_t room) {
    return linux_host::module_version(linux_host_root(), file_name, version, room);
}

int no_event_log_device(const uint8_t*, size_t) { return 0; }

}  // namespace

const Operations kNativeHost = {
    no_system_directory,   system_volumes,         linux_host::warn_undetermined,
    volume_scsi_address,   scsi_port_inquiry_data,
    module_version,
    os::sleep_ms,          os::now,                os::monotonic_ms,
    os::local_time,
    os::key_watch_begin,   os::key_pressed,        os::key_watch_end,
    os::read_file,         os::start_program,      os::tend_programs,      os::end_programs,
    os::computer_name,     no_event_log_device,    os::system_log,
    os::tcp_connect,       os::tcp_send,           os::tcp_receive,
    os::tcp_close,
    os::hold_follow_lock,  os::catch_stop_signals, os::stop_requested,
    no_reading_view,       no_reading_view,
};

}  // namespace host
