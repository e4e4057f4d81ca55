// Which arrays hold the running system. The management library can't tell,
// so the host's storage stack is asked: the volumes the system lives on
// (on Windows the system directory's drive; on Linux the whole disks under
// the root, boot and swap devices), each volume's SCSI address, and the
// inquiry data of every unit on that volume's port, where the RAID driver
// presents each array as a "VELMONTA" disk with the array number in its
// product identification.
//
// A system on several volumes is held by every array under any of them:
// each of those arrays is protected.
//
// Nothing is cached: every call asks the host again.
#pragma once

#include "platform/host.h"

// The answer for every system volume.
struct SystemArrays {
    int count;  // numbers[0..count): an array number, or 0 for a volume on no array
    int numbers[host::SystemVolumes::kRoom];
    bool undetermined;  // the host couldn't tell for some volume, or at all
};

// Asks the host for every system volume's array.
SystemArrays system_arrays();

// Whether `array_number` is among the arrays found.
bool holds_system(const SystemArrays& arrays, int array_number);

// 1 when the array with this number holds the system; 0 otherwise, and on
// every host failure (so callers treat the array as an ordinary one). When
// the host can't tell, it is told (host::operations.system_array_undetermined).
int is_system_array(int array_number);

// The number of the Velmonta array that presents `volume`; 0 when the
// volume's port has no Velmonta unit at the volume's address; -1 when a
// device can't be opened or a device request fails.
int volume_array_number(const char* volume);
