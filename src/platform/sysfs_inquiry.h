// The SCSI devices of one Linux SCSI host, as sysfs shows them, turned into
// the port's inquiry reply of inquiry.h: the host is the port, and each
// channel is one bus. Plain byte work, apart from any file access, so that
// attribute contents of any shape can be fed to it.
#pragma once

#include <cstddef>
#include <cstdint>

// The contents of one attribute file as read; `bytes` null when the file
// couldn't be read.
struct SysfsAttribute {
    const uint8_t* bytes;
    size_t length;
};

// One SCSI device: its name in /sys/class/scsi_device and its attributes.
struct SysfsScsiDevice {
    const char* name;         // "H:C:T:L"
    SysfsAttribute inquiry;   // the standard INQUIRY data
    SysfsAttribute vendor;    // read when the INQUIRY data is short or unread
    SysfsAttribute model;
};

struct ScsiDeviceName {
    unsigned host, channel, target, lun;
};

// Reads a name "H:C:T:L" of four decimal numbers; false for anything else.
bool parse_scsi_device_name(const char* text, ScsiDeviceName* name);

// The most devices of one host that are read.
constexpr int kMaxHostDevices = 64;

// Writes the reply for SCSI host `host` into `buffer`: one bus per channel
// (0 up to the highest channel), each device an entry of its bus, in
// target and lun order. Devices of other hosts, and those whose channel,
// target or lun doesn't fit in a byte, are left out. Vendor and product
// come from INQUIRY bytes 8-31 when the inquiry attribute holds them, else
// from the vendor and model files (without the line end).
// Returns the bytes used; 0 when a device of the host can be described by
// neither, when the host has more than kMaxHostDevices devices, or when
// the reply doesn't fit in `room`.
size_t build_sysfs_inquiry_data(unsigned host, const SysfsScsiDevice* devices, int count,
                                uint8_t* buffer, size_t room);
