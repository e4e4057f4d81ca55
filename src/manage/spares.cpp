// Spare management. A dedicated spare belongs to one array, a global spare
// to the whole controller group; the library reserves no space for either.
// Each operation walks its lists in order and reports every skipped array
// or disk once; only the errors named below end it early with 0. A walk
// that reaches the end of its lists succeeds when at least one spare was
// changed, and fails when every array or disk was skipped or failed.
#include "manage/spares.h"

#include <cstdint>

#include "model/group_context.h"
#include "model/queries.h"
#include "text/console.h"
#include "platform/kx_api.h"

namespace {

// What one disk of a list came to.
enum class DiskOutcome { kDone, kNext, kStop };

const char* array_reference(const ConfigSnapshot* s, int index) {
    return s->arrays[index].layouts[0].device_name;
}

// The array's snapshot index, or -1 after "can't find array".
int find_array_reported(const ConfigSnapshot* s, int number) {
    int index = find_array_index(s, number);
    if (index < 0) qz_printf("can't find array %d\n", number);
    return index;
}

// The disk's snapshot index, or -1 after the lookup's own reason and
// "disk %d not present".
int find_disk_reported(const ConfigSnapshot* s, int number) {
    int index = find_disk_index_checked(s, number);
    if (index < 0) qz_printf("disk %d not present\n", number);
    return index;
}

bool lists_present(const ManageRequest* r) {
    if (r->array_count == 0) {
        qz_printf("no array specified\n");
        return false;
    }
    if (r->disk_count == 0) {
        qz_printf("no disks specfied\n");
        return false;
    }
    return true;
}

// A spare of a set of `second_count` members must hold one member's share:
// the array's size divided by its data members, in MB. With one member per
// set (or none) there is nothing to compare.
bool spare_large_enough(const ConfigSnapshot* s, const ArrayLayout& layout, int disk) {
    if (layout.second_count <= 1) return true;
    // sectors x 512 / ((n - 1) x 1048576) == sectors / ((n - 1) x 2048), which
    // can't overflow.
    const uint64_t data_members = static_cast<uint64_t>(layout.second_count - 1);
    const uint64_t minimum_mb = layout.size_sectors / (data_members * 2048);
    return spare_size_check(s, &disk, 1, minimum_mb) != 0;
}

DiskOutcome add_spare_disk(const ConfigSnapshot* s, int array_index, int disk) {
    const ArrayLayout& layout = s->arrays[array_index].layouts[0];
    const int array = layout.number;
    const int disk_index = find_disk_reported(s, disk);
    if (disk_index < 0) return DiskOutcome::kNext;
    if (is_member(s, array, disk)) {
        qz_printf("disk %d is already part of array %d\n", disk, array);
        return DiskOutcome::kNext;
    }
    if (is_dedicated_spare(s, array, disk)) {
        qz_printf("disk %d is already a spare for array %d\n", disk, array);
        return DiskOutcome::kNext;
    }
    if (!is_redundant(s, array)) {
        qz_printf("can't assign spare, array %d is not a redundant type\n", array);
        return DiskOutcome::kNext;
    }
    if (!spare_large_enough(s, layout, disk)) return DiskOutcome::kNext;
    qz_printf("assigning disk %d as spare for array %d\n", disk, array);
    int result = kx::KX_ApiManageSpare(current_group_record(), layout.device_name, 1,
                                       s->disks[disk_index].device_name, 1, 0, 1);
    if (result == kKxSuccess) return DiskOutcome::kDone;
    if (result == kKxSmartErrors) {
        qz_printf("The command failed because a drive is displaying SMART errors\n");
        return DiskOutcome::kStop;
    }
    qz_printf("error assigning spare\n");
    return DiskOutcome::kNext;
}

DiskOutcome remove_spare_disk(const ConfigSnapshot* s, int array_index, int disk) {
    const ArrayLayout& layout = s->arrays[array_index].layouts[0];
    const int disk_index = find_disk_reported(s, disk);
    if (disk_index < 0) return DiskOutcome::kNext;
    if (!is_dedicated_spare(s, layout.number, disk)) {
        qz_printf("disk %d is not a spare for array %d\n", disk, layout.number);
        return DiskOutcome::kNext;
    }
    int result = kx::KX_ApiManageSpare(current_group_record(), layout.device_name, 1,
                                       s->disks[disk_index].device_name, 0, 0, 1);
    if (result == kKxSuccess) return DiskOutcome::kDone;
    qz_printf("error removing spare\n");
    return DiskOutcome::kStop;
}

// The refusal an array gets before its disks are looked at, or null.
using ArrayRefusal = bool (*)(const ConfigSnapshot* s, int array_index);

bool refuse_add(const ConfigSnapshot* s, int index) {
    const ArrayLayout& layout = s->arrays[index].layouts[0];
    if (!task_active(s, layout.number)) return false;
    qz_printf("can't assign spare while %s task is active\n", layout.task_type);
    return true;
}

bool refuse_remove(const ConfigSnapshot* s, int index) {
    const ArrayLayout& layout = s->arrays[index].layouts[0];
    if (task_active(s, layout.number)) {
        qz_printf("can't remove spare while %s task is active\n", layout.task_type);
        return true;
    }
    if (any_layout_offline(s, layout.number)) {
        qz_printf("array %d is off-line, spares cannot be removed\n", layout.number);
        return true;
    }
    return false;
}

using DiskStep = DiskOutcome (*)(const ConfigSnapshot* s, int array_index, int disk);

// Every array of the list, then every disk of the list for each array.
int walk_dedicated(const ManageRequest* r, ArrayRefusal refuse, DiskStep step) {
    if (!lists_present(r)) return 0;
    const ConfigSnapshot* s = r->snapshot;
    int done = 0;
    for (int a = 0; a < r->array_count; ++a) {
        const int index = find_array_reported(s, r->arrays[a]);
        if (index < 0) return 0;
        if (refuse(s, index)) continue;
        for (int d = 0; d < r->disk_count; ++d) {
            const DiskOutcome outcome = step(s, index, r->disks[d]);
            if (outcome == DiskOutcome::kStop) return 0;
            if (outcome == DiskOutcome::kDone) ++done;
        }
    }
    return done > 0 ? 1 : 0;
}

}  // namespace

int add_spare_operation(const ManageRequest* request) {
    return walk_dedicated(request, refuse_add, add_spare_disk);
}

int remove_spare_operation(const ManageRequest* request) {
    return walk_dedicated(request, refuse_remove, remove_spare_disk);
}

int remove_all_spares_operation(const ManageRequest* r) {
    if (r->array_count == 0) {
        qz_printf("no array specified\n");
        return 0;
    }
    const ConfigSnapshot* s = r->snapshot;
    int done = 0;
    for (int a = 0; a < r->array_count; ++a) {
        const int index = find_array_reported(s, r->arrays[a]);
        if (index < 0) return 0;
        const ArrayLayout& layout = s->arrays[index].layouts[0];
        if (task_active(s, layout.number)) {
            qz_printf("can't remove spares while %s task is active\n", layout.task_type);
            continue;
        }
        if (kx::KX_ApiRemoveAllSpareLogicalDevice(current_group_record(), array_reference(s, index),
                                                  1) == kKxSuccess) {
            qz_printf("all spares for array %d removed\n", layout.number);
            ++done;
        } else {
            qz_printf("error removing spares\n");
        }
    }
    return done > 0 ? 1 : 0;
}

int add_global_spare_operation(const ManageRequest* r) {
    if (r->disk_count == 0) {
        qz_printf("no disks specfied\n");
        return 0;
    }
    if (r->array_count != 0) {
        qz_printf("unnecessary array argument, ignoring\n");
        return 0;
    }
    const ConfigSnapshot* s = r->snapshot;
    int done = 0;
    for (int d = 0; d < r->disk_count; ++d) {
        const int disk = r->disks[d];
        const int index = find_disk_reported(s, disk);
        if (index < 0) return 0;
        if (is_global_spare(s, disk)) {
            qz_printf("disk %d is already a global spare\n", disk);
            continue;
        }
        int result = kx::KX_ApiManageSpare(current_group_record(), nullptr, 1,
                                           s->disks[index].device_name, 1, 1, 1);
        if (result == kKxSuccess) {
            qz_printf("disk %d added as global spare\n", disk);
            ++done;
            continue;
        }
        if (result == kKxSmartErrors)
            qz_printf("The command failed because a drive is displaying SMART errors\n");
        else
            qz_printf("error adding global spare\n");
        return 0;
    }
    return done > 0 ? 1 : 0;
}

int remove_global_spare_operation(const ManageRequest* r) {
    if (r->disk_count == 0) {
        qz_printf("no disks specfied\n");
        return 0;
    }
    const ConfigSnapshot* s = r->snapshot;
    int done = 0;
    for (int d = 0; d < r->disk_count; ++d) {
        const int disk = r->disks[d];
        const int index = find_disk_reported(s, disk);
        if (index < 0) return 0;
        if (!is_global_spare(s, disk)) {
            qz_printf("disk %d is not assigned as a global spare\n", disk);
            continue;
        }
        if (kx::KX_ApiManageSpare(current_group_record(), nullptr, 1, s->disks[index].device_name,
                                  0, 1, 1) != kKxSuccess) {
            qz_printf("error removing global spare\n");
            return 0;
        }
        qz_printf("disk %d removed as global spare\n", disk);
        ++done;
    }
    return done > 0 ? 1 : 0;
}
