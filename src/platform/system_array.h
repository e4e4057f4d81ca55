// Which array holds the volume the running system was started from. The
// management library can't tell, so the host's storage stack is asked: the
// system volume's SCSI address, and the inquiry data of every unit on that
// volume's port, where the RAID driver presents each array as a "VELMONTA"
// disk with the array number in its product identification.
//
// Nothing is cached: every call asks the host again.
#pragma once

// 1 when the array with this number holds the system volume; 0 otherwise,
// and on every host failure (so callers treat the array as an ordinary one).
int is_system_array(int array_number);

// The number that is_system_array compares with: that of the array holding
// the system volume, 0 when no array does, -1 when the host can't tell.
// A listing of many arrays asks once and compares each number itself.
int system_array_number();

// The number of the Velmonta array that presents `volume` (such as "C:");
// 0 when the volume's port has no Velmonta unit at the volume's address;
// -1 when a device can't be opened or a device request fails.
int volume_array_number(const char* volume);
