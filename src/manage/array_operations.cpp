#include "manage/array_operations.h"

#include "platform/console.h"

namespace {

int not_built_yet() {
    qz_printf("not implemented yet\n");
    return 0;
}

}  // namespace

int cache_array_operation(const ManageRequest*) { return not_built_yet(); }

int check_start_operation(const ManageRequest*) { return not_built_yet(); }

int check_end_operation(const ManageRequest*) { return not_built_yet(); }

int check_bitmap_start_operation(const ManageRequest*) { return not_built_yet(); }

int check_bitmap_end_operation(const ManageRequest*) { return not_built_yet(); }

int priority_operation(const ManageRequest*) { return not_built_yet(); }

int task_operation(const ManageRequest*) { return not_built_yet(); }

int unlink_operation(const ManageRequest*) { return not_built_yet(); }

int recover_operation(const ManageRequest*) { return not_built_yet(); }

int hide_operation(const ManageRequest*) { return not_built_yet(); }

int unhide_operation(const ManageRequest*) { return not_built_yet(); }

int prepare_to_remove_operation(const ManageRequest*) { return not_built_yet(); }

int scan_array_operation(const ManageRequest*) { return not_built_yet(); }

int name_operation(const ManageRequest*) { return not_built_yet(); }
