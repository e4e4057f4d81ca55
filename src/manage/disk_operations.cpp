#include "manage/disk_operations.h"

#include "platform/console.h"

namespace {

int not_built_yet() {
    qz_printf("not implemented yet\n");
    return 0;
}

}  // namespace

int cache_disk_operation(const ManageRequest*) { return not_built_yet(); }

int set_power_operation(const ManageRequest*) { return not_built_yet(); }

int set_acoustic_operation(const ManageRequest*) { return not_built_yet(); }

int smart_poll_operation(const ManageRequest*) { return not_built_yet(); }

int initialize_disk_operation(const ManageRequest*) { return not_built_yet(); }

int rescan_operation(const ManageRequest*) { return not_built_yet(); }

int get_stats_operation(const ManageRequest*) { return not_built_yet(); }

int blink_operation(const ManageRequest*) { return not_built_yet(); }
