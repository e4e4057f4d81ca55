// The Linux layer of the native host: what the tool takes from the Windows
// storage stack elsewhere, read from /proc and /sys under a root directory.
// The native host passes linux_host_root(), which is "/"; tests pass a
// fixture tree.
//
// System volumes: the file systems mounted at /, /boot and /boot/efi and
// every active swap device, each followed down to the whole disks beneath
// it (a partition to its disk; device-mapper, LVM, LUKS and md through
// their slaves). A volume is named by its disk's "MAJ:MIN"; its SCSI
// address is the disk's device link "H:C:T:L", the SCSI host standing for
// the port. A port's inquiry data is built from the host's devices in
// /sys/class/scsi_device (sysfs_inquiry.h).
//
// Driver versions: a driver file name maps to the kernel module named like
// the file without its ".sys" ending, with "-" read as "_" (qzraid.sys is
// the module qzraid); its version is /sys/module/<name>/version, and a
// module that isn't loaded reads "not loaded".
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host.h"

// The root under which the native host reads /proc and /sys.
const char* linux_host_root();

namespace linux_host {

// The host operations of the same names, under `root`; each returns 0 on
// every failure (a missing entry, an unreadable attribute, a disk with no
// SCSI address) and keeps the reason for the warning.
int system_volumes(const char* root, host::SystemVolumes* volumes);
int volume_scsi_address(const char* root, const char* volume, host::ScsiAddress* address);
int scsi_port_inquiry_data(const char* root, int port, uint8_t* buffer, size_t room,
                           size_t* returned);
// The driver's module version: 1 and the version; 0 and "not loaded" when
// the module isn't loaded, 0 and "Unknown" when it has no version.
int module_version(const char* root, const char* file_name, char* version, size_t room);

// Why the last failure above happened ("" before any).
const char* last_failure();

// Says once per run on standard error that the system array can't be told.
void warn_undetermined();

}  // namespace linux_host
