/*
 * Each operation applies one management request to a SimModel in place: it finds its array or disk
 * by name, returns 0 and leaves the model unchanged when the target is missing or the request
 * doesn't fit its state, and otherwise changes the model and returns 1. Deleting an array and
 * adding or removing a spare also append a formatted event to the caller's list. The helpers scan
 * every array, layout and member in turn, and the task operations measure progress against the
 * caller's `now`.
 */
#include "sim/operations.h"

#include <algorithm>

#include "sim/messages.h"

namespace qzsim {

namespace {

// The first disk whose name matches, or null; the pointer is into m->disks and stays valid only
// while that vector isn't resized.
SimDisk* disk_by_name(SimModel* m, const std::string& name) {
    for (SimDisk& d : m->disks)
        if (d.name == name) return &d;
    return nullptr;
}

// Looks through every layout, so a disk in the second layout of an array also counts as a member.
bool is_member(const SimModel& m, int disk) {
    for (const SimArray& a : m.arrays)
        for (const SimLayout& l : a.layouts)
            for (const SimMember& e : l.members)
                if (e.disk == disk) return true;
    return false;
}

bool is_dedicated_spare(const SimModel& m, int disk) {
    for (const SimArray& a : m.arrays)
        if (std::find(a.spares.begin(), a.spares.end(), disk) != a.spares.end()) return true;
    return false;
}

// A check reads the whole array once; the simulated controller checks at
// 100 MB/s, so a 1 TB array takes under three hours.
double check_duration(const SimArray& a) {
    // Reads layouts[0], so the array needs at least one layout. A capacity of 2048000 gives 1000
    // MB and 10 seconds, so the 60-second floor applies.
    double mb = static_cast<double>(layout_capacity(a.layouts[0])) / 2048.0;
    return std::max(60.0, mb / 100.0);
}

}  // namespace

int op_delete_array(SimModel* m, const std::string& array, std::vector<std::string>* events) {
    SimArray* a = find_array_by_name(*m, array.c_str());
    if (a == nullptr || a->lock_count > 0) return 0;
    // The number is copied before the erase, because `a` no longer points at this array after it.
    int args[8] = {a->number, 0, 0, 0, 0, 0, 0, 0};
    // The index comes from the pointer's distance from the start of the vector.
    m->arrays.erase(m->arrays.begin() + (a - m->arrays.data()));
    events->push_back(format_event(m, kMsgArrayDeleted, "Array deleted", args));
    return 1;
}

int op_set_attribute(SimModel* m, const std::string& array, uint32_t word) {
    SimArray* a = find_array_by_name(*m, array.c_str());
    // At least one select bit, 0x2000000 or 0x4000000, must be set, and each one takes its flag
    // from 0x200 or 0x400. For example, 0x2000200 shows the array as hidden and leaves scan as it
    // was.
    if (a == nullptr || (word & 0x6000000u) == 0) return 0;
    if (word & 0x2000000u) a->hidden = (word & 0x200u) != 0;
    if (word & 0x4000000u) a->scan = (word & 0x400u) != 0;
    return 1;
}

int op_set_display_name(SimModel* m, const std::string& array, const std::string& name) {
    SimArray* a = find_array_by_name(*m, array.c_str());
    if (a == nullptr) return 0;
    // The DP field of the configuration holds 39 characters.
    a->display_name = name.substr(0, 39);
    return 1;
}

int op_set_cache(SimModel* m, const std::string& array, uint32_t cache_mode) {
    SimArray* a = find_array_by_name(*m, array.c_str());
    if (a == nullptr) return 0;
    // For example, 0xC0000000 gives "RW", 0x40000000 gives "W" and 0 gives "NC".
    bool read = (cache_mode & 0x80000000u) != 0, write = (cache_mode & 0x40000000u) != 0;
    a->cache = read && write ? "RW" : read ? "R" : write ? "W" : "NC";
    return 1;
}

int op_set_priority(SimModel* m, const std::string& array, int priority) {
    SimArray* a = find_array_by_name(*m, array.c_str());
    // A priority can only be set on a running task, and only within 1 to 99.
    if (a == nullptr || !a->task || priority < 1 || priority > 99) return 0;
    a->task->priority = priority;
    return 1;
}

int op_task_control(SimModel* m, const std::string& array, uint32_t code, int64_t now) {
    SimArray* a = find_array_by_name(*m, array.c_str());
    if (a == nullptr || !a->task) return 0;
    SimTask& t = *a->task;
    switch (code) {
        case 0x6000:  // pause
            if (t.paused) return 0;
            // A pause adds the time since start to elapsed, or nothing if now is before start. A
            // resume then moves start to now, so the paused time isn't counted.
            t.elapsed += static_cast<double>(std::max<int64_t>(0, now - t.start));
            t.paused = true;
            return 1;
        case 0x6001:  // resume
            if (!t.paused) return 0;
            t.paused = false;
            t.start = now;
            return 1;
        case 0x6002:  // remove: an unfinished transform keeps its source
            // Only the second layout is dropped, so the array is left with its source layout
            // alone.
            if ((t.type == "TRANSFORM" || t.type == "RESTORE") && a->layouts.size() == 2)
                a->layouts.pop_back();
            a->task.reset();
            return 1;
        default:
            return 0;
    }
}

int op_check(SimModel* m, const std::string& array, bool bitmap, bool stop, int64_t now) {
    SimArray* a = find_array_by_name(*m, array.c_str());
    if (a == nullptr) return 0;
    const char* type = bitmap ? "CHECK_BITMAP" : "CHECK";
    if (stop) {
        // A stop must name the kind of the running check: a bitmap stop leaves a plain CHECK
        // running.
        if (!a->task || a->task->type != type) return 0;
        a->task.reset();
        return 1;
    }
    // An array holds at most one task, so a check won't replace any other task.
    if (a->task) return 0;
    SimTask t;
    t.type = type;
    t.start = now;
    t.duration = check_duration(*a);
    a->task = t;
    return 1;
}

int op_manage_spare(SimModel* m, const std::string* array, const std::string& disk, bool add,
                    bool global, std::vector<std::string>* events) {
    SimDisk* d = disk_by_name(m, disk);
    if (d == nullptr || d->type != "Disk") return 0;
    int args[8] = {d->number, 0, 0, 0, 0, 0, 0, 0};
    if (global) {
        if (add) {
            // A global spare can't be a member or any array's dedicated spare.
            if (d->global_spare || is_member(*m, d->number) || is_dedicated_spare(*m, d->number))
                return 0;
        } else if (!d->global_spare) {
            return 0;
        }
        d->global_spare = add;
    } else {
        SimArray* a = array != nullptr ? find_array_by_name(*m, array->c_str()) : nullptr;
        if (a == nullptr) return 0;
        auto it = std::find(a->spares.begin(), a->spares.end(), d->number);
        if (add) {
            // A dedicated spare is refused if it is repeated, a global spare or a member, or if
            // the array already holds kModelMaxSpares spares.
            if (it != a->spares.end() || d->global_spare || is_member(*m, d->number) ||
                a->spares.size() >= static_cast<size_t>(kModelMaxSpares))
                return 0;
            a->spares.push_back(d->number);
        } else {
            if (it == a->spares.end()) return 0;
            a->spares.erase(it);
        }
        // Only the event of a dedicated spare carries the array number; a global one leaves it 0.
        args[1] = a->number;
    }
    events->push_back(format_event(m, add ? kMsgSpareAdded : kMsgSpareRemoved,
                                   add ? "Spare disk added" : "Spare disk removed", args));
    return 1;
}

int op_remove_all_spares(SimModel* m, const std::string& array) {
    SimArray* a = find_array_by_name(*m, array.c_str());
    if (a == nullptr) return 0;
    // Unlike op_manage_spare, this adds no event and always succeeds once the array is found.
    a->spares.clear();
    return 1;
}

int op_disk_setting(SimModel* m, const std::string& disk, int op) {
    SimDisk* d = disk_by_name(m, disk);
    if (d == nullptr) return 0;
    switch (op) {
        case 0x4000:
            d->write_cache = true;
            return 1;
        case 0x4001:
            d->write_cache = false;
            return 1;
        case 0x4002:
            d->read_cache = true;
            return 1;
        case 0x4003:
            d->read_cache = false;
            return 1;
        case 0x4005:
        case 0x4006:
            return 1;  // blink phases: nothing to keep
        case 0x4009:
            d->power_management = true;
            return 1;
        case 0x400A:
            d->power_management = false;
            return 1;
        case 0x400B:
            d->acoustic_management = true;
            return 1;
        case 0x400C:
            d->acoustic_management = false;
            return 1;
        case 0x401B:
        case 0x401C:
            if (d->port_type & 0x10000) return 0;  // SAS disks have no SMART polling
            // 0x401B turns polling on and 0x401C turns it off.
            d->smart_poll = op == 0x401B;
            return 1;
        default:
            return 0;
    }
}

}  // namespace qzsim
