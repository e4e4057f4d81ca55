/*
 * Finds which arrays hold the system by asking the host for the system volumes, then for each
 * volume its SCSI address and its port's inquiry reply, looking up the unit at that address. A
 * volume that fails marks the answer undetermined without ending it, and is_system_array tells the
 * host only when the asked array wasn't found.
 */
#include "platform/system_array.h"

#include <cstdint>

#include "platform/inquiry.h"

int volume_array_number(const char* volume) {
    host::ScsiAddress address{};
    if (!host::operations.volume_scsi_address(volume, &address)) return -1;

    uint8_t reply[kInquiryReplyRoom];
    size_t returned = 0;
    if (!host::operations.scsi_port_inquiry_data(address.port_number, reply, sizeof reply,
                                                 &returned)) {
        return -1;
    }
    // A host layer claiming more than the room is believed only up to it.
    if (returned > sizeof reply) returned = sizeof reply;
    return find_array_in_inquiry_data(reply, returned, address.path_id, address.target_id,
                                      address.lun);
}

SystemArrays system_arrays() {
    SystemArrays arrays{};
    host::SystemVolumes volumes{};
    if (!host::operations.system_volumes(&volumes)) {
        arrays.undetermined = true;
        return arrays;
    }
    // Clamped to 0..kRoom so a count from the host can't index past names or numbers.
    const int count = volumes.count < 0 ? 0
                      : volumes.count > host::SystemVolumes::kRoom ? host::SystemVolumes::kRoom
                                                                   : volumes.count;
    for (int v = 0; v < count; ++v) {
        // Forces a terminator in case the host filled the name to its end.
        volumes.names[v][sizeof volumes.names[v] - 1] = '\0';
        const int number = volume_array_number(volumes.names[v]);
        // 0, a volume on no array, is kept as a number, so is_system_array(0) is 1 for a system on
        // a plain disk.
        if (number == -1) {
            arrays.undetermined = true;
        } else {
            arrays.numbers[arrays.count++] = number;
        }
    }
    return arrays;
}

bool holds_system(const SystemArrays& arrays, int array_number) {
    for (int i = 0; i < arrays.count; ++i) {
        if (arrays.numbers[i] == array_number) return true;
    }
    return false;
}

int is_system_array(int array_number) {
    const SystemArrays arrays = system_arrays();
    if (holds_system(arrays, array_number)) return 1;
    if (arrays.undetermined) host::operations.system_array_undetermined();
    return 0;
}
