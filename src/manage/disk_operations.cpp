// Disk maintenance. Disks come from the request's list in order; a disk
// that is not present ends the operation with 0 after the disks before it
// were handled, while a library failure on one disk is reported and the
// next disk is taken. A list whose every disk was skipped or failed did
// nothing, and the operation fails.
#include "manage/disk_operations.h"

#include <cstdio>
#include <cstring>

#include "model/group_context.h"
#include "model/queries.h"
#include "text/console.h"
#include "platform/host.h"
#include "platform/kx_api.h"

namespace {

constexpr unsigned kBlinkStepMs = 330;
constexpr int kStatsRoom = 32768;

// The blink name table: one slot per disk name.
constexpr int kBlinkSlots = 256;
constexpr int kBlinkSlotWidth = 80;

int manage_disk(const char* names, int count, int code) {
    return kx::KX_ApiManagePhysicalDevice(current_group_record(), count, names, 0, code, 1);
}

// The disk's snapshot index, or -1 after "disk %d not present".
int find_disk_reported(const ConfigSnapshot* s, int number) {
    int index = find_disk_index(s, number);
    if (index < 0) qz_printf("disk %d not present\n", number);
    return index;
}

bool disks_given(const ManageRequest* r) {
    if (r->disk_count > 0) return true;
    qz_printf("no disks specfied\n");
    return false;
}

// True when an array numbered 1..array_count runs a task.
bool any_task_active(const ConfigSnapshot* s) {
    for (int n = 1; n <= s->array_count; ++n) {
        int index = find_array_index(s, n);
        if (index >= 0 && !field_is(s->arrays[index].layouts[0].task_type, "NOT_ACTIVE"))
            return true;
    }
    return false;
}

// A disk setting that is switched on or off, one call per disk.
struct DiskSwitch {
    const char* tasks_active;  // null: no task check
    int on_code;
    int off_code;
    const char* set;    // "%d" is the disk number
    const char* error;  // "%d" is the disk number
};

const DiskSwitch kPower = {"can't change power settings settings when tasks are active\n", kDiskPowerOn,
                           kDiskPowerOff, "power attributes set for disk %d\n",
                           "error setting power attributes disk %d\n"};
const DiskSwitch kAcoustic = {"can't change acoustic settings settings when tasks are active\n",
                              kDiskAcousticOn, kDiskAcousticOff, "acoustic attributes set for disk %d\n",
                              "error setting acoustic attributes disk %d\n"};

int set_disk_switch(const ManageRequest* r, const DiskSwitch& what, int on) {
    if (!disks_given(r)) return 0;
    const ConfigSnapshot* s = r->snapshot;
    if (any_task_active(s)) {
        qz_printf_dynamic(what.tasks_active);
        return 0;
    }
    int done = 0;
    for (int i = 0; i < r->disk_count; ++i) {
        const int disk = r->disks[i];
        const int index = find_disk_reported(s, disk);
        if (index < 0) return 0;
        const int code = on != 0 ? what.on_code : what.off_code;
        if (manage_disk(s->disks[index].device_name, 1, code) == kKxSuccess) {
            qz_printf_dynamic(what.set, disk);
            ++done;
        } else {
            qz_printf_dynamic(what.error, disk);
        }
    }
    return done > 0 ? 1 : 0;
}

// The first array, in snapshot order, that holds the disk as a member that
// has not failed; 0 when none does.
int array_holding_disk(const ConfigSnapshot* s, int disk) {
    const int count = clamp_count(s->array_count, kMaxArrays);
    for (int i = 0; i < count; ++i) {
        const int array = s->arrays[i].layouts[0].number;
        if (is_member(s, array, disk) && !is_failed_member(s, array, disk)) return array;
    }
    return 0;
}

int rescan_reported() {
    if (kx::KX_ApiRescan(current_group_record(), 0, 1) == kKxSuccess) return 1;
    qz_printf("rescan failure\n");
    return 0;
}

struct BlinkNames {
    char slots[kBlinkSlots][kBlinkSlotWidth];
    int count;
};

void add_blink_name(BlinkNames* names, const char* name) {
    if (names->count >= kBlinkSlots) return;
    snprintf(names->slots[names->count++], kBlinkSlotWidth, "%s", name);
}

// The disk with this id, skipping the core's record; -1 when none.
int disk_index_by_id(const ConfigSnapshot* s, uint64_t id) {
    const int count = clamp_count(s->disk_count, kMaxDiskSlots);
    for (int d = 0; d < count; ++d)
        if (!is_core_slot(s->disks[d]) && s->disks[d].id == id) return d;
    return -1;
}

// Every member of every layout of the array, in order; a disk that is a
// member of both layouts is named twice.
void collect_array_names(const ConfigSnapshot* s, int array_index, BlinkNames* names) {
    const ArrayRecord& array = s->arrays[array_index];
    for (int l = 0; l < clamp_count(array.layout_count, kMaxLayouts); ++l) {
        const ArrayLayout& layout = array.layouts[l];
        for (int e = 0; e < layout_element_count(&layout); ++e) {
            const int d = disk_index_by_id(s, layout.elements[e].disk_id);
            if (d >= 0) add_blink_name(names, s->disks[d].device_name);
        }
    }
}

// Fills the names to blink; false after the message of a broken rule.
bool blink_names(const ManageRequest* r, BlinkNames* names) {
    const ConfigSnapshot* s = r->snapshot;
    if (r->disk_count == 1) {
        const int index = find_disk_reported(s, r->disks[0]);
        if (index < 0) return false;
        if (is_core_slot(s->disks[index])) {
            qz_printf("bad disk number entered\n");
            return false;
        }
        qz_printf("blinking disk %d\ntype any key to exit\n", s->disks[index].number);
        add_blink_name(names, s->disks[index].device_name);
        return true;
    }
    const int index = find_array_index(s, r->arrays[0]);
    if (index < 0) {
        qz_printf("can't find array %d\n", r->arrays[0]);
        return false;
    }
    qz_printf("blinking array %d\ntype any key to exit\n", r->arrays[0]);
    collect_array_names(s, index, names);
    return true;
}

bool blink_request_accepted(const ManageRequest* r) {
    if (r->array_count == 0 && r->disk_count == 0) {
        qz_printf("no array or disks specified\n");
        return false;
    }
    if (r->array_count > 0 && r->disk_count > 0) {
        qz_printf("specify array or disks, not both\n");
        return false;
    }
    if (r->array_count > 1 || r->disk_count > 1) {
        qz_printf("only allowed to specify one array or one disk at a time\n");
        return false;
    }
    return true;
}

// Sends the phases, the first phase, then the second and the first by turns every
// 330 ms, until a key is pressed. The lights stay in the last phase sent.
void blink_until_key(const BlinkNames& names) {
    fflush(qz_out);
    host::operations.key_watch_begin();
    int code = kDiskBlinkFirst;
    manage_disk(names.slots[0], names.count, code);
    for (;;) {
        host::operations.sleep_ms(kBlinkStepMs);
        if (host::operations.key_pressed()) break;
        code = code == kDiskBlinkFirst ? kDiskBlinkSecond : kDiskBlinkFirst;
        manage_disk(names.slots[0], names.count, code);
    }
    host::operations.key_watch_end();
}

BlinkNames g_blink_names;

}  // namespace

int cache_disk_operation(const ManageRequest* r) {
    if (!disks_given(r)) return 0;
    const ConfigSnapshot* s = r->snapshot;
    const int read_code = (r->cache_mode & kCacheRead) != 0 ? kDiskReadCacheOn : kDiskReadCacheOff;
    const int write_code = (r->cache_mode & kCacheWrite) != 0 ? kDiskWriteCacheOn : kDiskWriteCacheOff;
    int done = 0;  // disks whose read and write settings both took
    for (int i = 0; i < r->disk_count; ++i) {
        const int disk = r->disks[i];
        const int index = find_disk_reported(s, disk);
        if (index < 0) return 0;
        const char* name = s->disks[index].device_name;
        bool took = true;
        if (manage_disk(name, 1, read_code) != kKxSuccess) {
            qz_printf("error setting read attributes disk %d\n", disk);
            took = false;
        }
        if (manage_disk(name, 1, write_code) != kKxSuccess) {
            qz_printf("error setting write attributes disk %d\n", disk);
            took = false;
        }
        if (took) ++done;
    }
    return done > 0 ? 1 : 0;
}

int set_power_operation(const ManageRequest* r) { return set_disk_switch(r, kPower, r->power); }

int set_acoustic_operation(const ManageRequest* r) {
    return set_disk_switch(r, kAcoustic, r->acoustic);
}

int smart_poll_operation(const ManageRequest* r) {
    if (!disks_given(r)) return 0;
    const ConfigSnapshot* s = r->snapshot;
    const bool on = r->smart_poll != 0;
    int done = 0;
    for (int i = 0; i < r->disk_count; ++i) {
        const int disk = r->disks[i];
        const int index = find_disk_reported(s, disk);
        if (index < 0) return 0;
        if ((s->disks[index].port_type & kPortSas) != 0) {
            qz_printf("SMART not supported on SAS drive %d\n", disk);
            continue;
        }
        if (manage_disk(s->disks[index].device_name, 1, on ? kDiskSmartPollOn : kDiskSmartPollOff) ==
            kKxSuccess) {
            qz_printf("SMART polling set %s for disk %d\n", on ? "on" : "off", disk);
            ++done;
        } else {
            qz_printf("error setting SMART polling disk %d\n", disk);
        }
    }
    qz_printf("rescanning to activate changes\n");
    const int rescanned = rescan_reported();
    return rescanned != 0 && done > 0 ? 1 : 0;
}

// A disk that is a healthy member of any array is refused, whatever it is
// in the arrays before that one: initialising it would wipe that array.
int initialize_disk_operation(const ManageRequest* r) {
    if (r->disk_count == 0) {
        qz_printf("no disks specified\n");
        return 0;
    }
    const ConfigSnapshot* s = r->snapshot;
    int initialised = 0;
    for (int i = 0; i < r->disk_count; ++i) {
        const int disk = r->disks[i];
        const int index = find_disk_reported(s, disk);
        if (index < 0) return 0;
        const int array = array_holding_disk(s, disk);
        if (array != 0) {
            qz_printf("Disk %d is part of array %d, any mounted files systems must be unmounted "
                      "and\nthe array deleted before this disk can be initialized.\n\n",
                      disk, array);
            continue;
        }
        if (is_core_slot(s->disks[index])) continue;
        qz_printf("initializing disk %d\n", s->disks[index].number);
        if (kx::KX_ApiInitializePhysicalDevice(current_group_record(), 1,
                                               s->disks[index].device_name, 0, 0,
                                               1) == kKxSuccess)
            initialised = 1;
    }
    return initialised;
}

int rescan_operation(const ManageRequest*) { return rescan_reported(); }

int get_stats_operation(const ManageRequest*) {
    char* buffer = static_cast<char*>(kx::KXTL_Alloc(kStatsRoom));
    if (buffer == nullptr) return 0;
    memset(buffer, 0, kStatsRoom);
    int result = kx::KX_BufferPrintApiGetStats(current_group_record(), buffer, 4, 0, 1);
    if (result == kKxSuccess) {
        buffer[kStatsRoom - 1] = '\0';  // a text that fills the buffer is cut, never overrun
        qz_print_lines(buffer);
        qz_print_text("\n");
    } else {
        qz_printf("get stats failure\n");
    }
    kx::KXTL_Free(buffer);
    return result == kKxSuccess ? 1 : 0;
}

int blink_operation(const ManageRequest* r) {
    if (!blink_request_accepted(r)) return 0;
    g_blink_names.count = 0;
    if (!blink_names(r, &g_blink_names)) return 0;
    blink_until_key(g_blink_names);
    return 1;
}
