// Host services the tool needs beyond the management library. One
// implementation per host kind (host_win32.cpp, host_posix.cpp); command
// code sees only this interface.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// The system directory, as GetSystemDirectoryA reports it: returns the
// length of the path written into `path` (room `room`), the length needed
// when it exceeds the room, or 0 on failure.
unsigned system_directory(char* path, unsigned room);

// SCSI address of a volume such as "C:". Returns 1 on success.
struct ScsiAddress {
    uint8_t port_number;
    uint8_t path_id;
    uint8_t target_id;
    uint8_t lun;
};
int volume_scsi_address(const char* volume, ScsiAddress* address);

// Inquiry data of every logical unit on SCSI port `port`, in the adapter
// bus-info layout, into `buffer` (room `room`). Returns 1 on success and
// sets `*returned` to the number of bytes filled.
int scsi_port_inquiry_data(int port, uint8_t* buffer, size_t room, size_t* returned);

// Product version of the file(s) matching `file_name` in `directory`.
// Returns 1 and writes the version when one was found; else 0 and
// "Unknown".
int file_product_version(const char* directory, const char* file_name, char* version,
                         size_t room);

// The operations as the tool's logic calls them: through this table, which
// starts out holding the functions above, so a unit test can put a fake
// host in place (and must put the saved table back).
struct Operations {
    unsigned (*system_directory)(char* path, unsigned room);
    int (*volume_scsi_address)(const char* volume, ScsiAddress* address);
    int (*scsi_port_inquiry_data)(int port, uint8_t* buffer, size_t room, size_t* returned);
    int (*file_product_version)(const char* directory, const char* file_name, char* version,
                                size_t room);
};
extern Operations operations;

}  // namespace host
