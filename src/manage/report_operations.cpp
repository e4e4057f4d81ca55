#include "manage/report_operations.h"

#include <algorithm>

#include "platform/console.h"
#include "report/query.h"

namespace {

int not_built_yet() {
    qz_printf("not implemented yet\n");
    return 0;
}

}  // namespace

namespace {

template <size_t N>
int copy_list(const int* from, int count, int (&to)[N]) {
    const int n = std::clamp(count, 0, static_cast<int>(N));
    std::copy(from, from + n, to);
    return n;
}

}  // namespace

int query_operation(const ManageRequest* request) {
    QuerySelection selection;
    selection.controller_count =
        copy_list(request->controllers, request->controller_count, selection.controllers);
    selection.disk_count = copy_list(request->disks, request->disk_count, selection.disks);
    selection.array_count = copy_list(request->arrays, request->array_count, selection.arrays);
    selection.verbose = request->verbose;
    return query_command(request->snapshot, &selection);
}

int smart_get_operation(const ManageRequest*) { return not_built_yet(); }

int get_acoustic_operation(const ManageRequest*) { return not_built_yet(); }

int get_power_operation(const ManageRequest*) { return not_built_yet(); }
