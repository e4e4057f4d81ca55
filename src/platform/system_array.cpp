#include "platform/system_array.h"

#include <cstdint>
#include <cstdio>

#include "platform/host.h"
#include "platform/inquiry.h"

namespace {

constexpr unsigned kSystemDirectoryRoom = 256;

}  // namespace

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

int system_array_number() {
    char directory[kSystemDirectoryRoom] = {};
    unsigned length = host::operations.system_directory(directory, kSystemDirectoryRoom);
    if (length == 0 || length > kSystemDirectoryRoom) return -1;
    if (directory[0] == '\0') return -1;

    char volume[3];
    snprintf(volume, sizeof volume, "%c:", directory[0]);
    return volume_array_number(volume);
}

int is_system_array(int array_number) {
    const int number = system_array_number();
    if (number == -1) return 0;
    return number == array_number ? 1 : 0;
}
