#include "manage/spares.h"

#include "platform/console.h"

namespace {

int not_built_yet() {
    qz_printf("not implemented yet\n");
    return 0;
}

}  // namespace

int add_spare_operation(const ManageRequest*) { return not_built_yet(); }

int remove_spare_operation(const ManageRequest*) { return not_built_yet(); }

int add_global_spare_operation(const ManageRequest*) { return not_built_yet(); }

int remove_global_spare_operation(const ManageRequest*) { return not_built_yet(); }

int remove_all_spares_operation(const ManageRequest*) { return not_built_yet(); }
