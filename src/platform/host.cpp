#include "platform/host.h"

namespace host {

Operations operations = {
    &system_directory,
    &volume_scsi_address,
    &scsi_port_inquiry_data,
    &file_product_version,
};

}  // namespace host
