#include "manage/firmware.h"

#include "platform/console.h"

namespace {

int not_built_yet() {
    qz_printf("not implemented yet\n");
    return 0;
}

}  // namespace

int flash_operation(const ManageRequest*) { return not_built_yet(); }
