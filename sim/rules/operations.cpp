#include "sim/rules/operations.h"

#include <algorithm>

#include "sim/model/messages.h"
#include "sim/rules/reshape.h"

namespace qzsim {

namespace {

SimDisk* disk_by_name(SimModel* m, const std::string& name) {
    for (SimDisk& d : m->disks)
        if (d.name == name) return &d;
    return nullptr;
}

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

// A check or an initialisation passes over the whole array once; the
// simulated controller does 100 MB/s, so a 1 TB array takes under three
// hours, and never less than a minute.
double background_duration(uint64_t capacity_sectors) {
    double mb = static_cast<double>(capacity_sectors) / 2048.0;
    return std::max(60.0, mb / 100.0);
}

double check_duration(const SimArray& a) {
    return background_duration(layout_capacity(a.layouts[0]));
}

// What the controller builds for a type code and set layout.
struct Shape {
    const char* raid_type = "";
    uint64_t data_units = 0;      // members' worth of data; 0 for a concatenation
    bool redundant = false;       // gets an initialisation task
    bool distributed_spare = false;
};

// False for a combination the controller doesn't build. The distributed
// spare keeps one member's worth of room on the members: a parity set
// loses one data disk per set, a stripe of mirrors one of its sets.
bool create_shape(int type_code, int sets, int per, bool d_spare, Shape* out) {
    const uint64_t s = static_cast<uint64_t>(sets), p = static_cast<uint64_t>(per);
    Shape shape;
    if (type_code == kTypeConcatenation) {
        if (per != 1) return false;
        shape.raid_type = "VOLUME";
    } else if (type_code == kTypeStripeMirror) {
        if (per == 1) {
            shape.raid_type = "RAID0";
            shape.data_units = s;
        } else {
            shape.raid_type = sets == 1 ? (per == 2 ? "RAID1" : "RAID1N")
                                        : (per == 2 ? "RAID10" : "RAID10N");
            shape.redundant = true;
            shape.data_units = s;
            if (d_spare && sets > 1) {
                shape.data_units = s - 1;
                shape.distributed_spare = true;
            }
        }
    } else if (type_code == kTypeParity) {
        if (per < 3) return false;
        shape.raid_type = sets == 1 ? "RAID5" : "RAID50";
        shape.redundant = true;
        uint64_t data = p - 1;
        if (d_spare) {
            data -= 1;
            shape.distributed_spare = true;
        }
        shape.data_units = s * data;
    } else {
        return false;
    }
    *out = shape;
    return true;
}

// The request's member disks in order, each with its largest free extent.
struct Member {
    const SimDisk* disk;
    DiskSpace space;
};

// Resolves and checks the member disks and the layout. Returns 1,
// kKxSmartErrors (only when everything else is in order) or 0.
int resolve_members(const SimModel& m, const CreateRequest& r, Shape* shape,
                    std::vector<Member>* members) {
    const size_t n = r.disks.size();
    if (n == 0 || n > static_cast<size_t>(kModelMaxMembers) || r.set_count <= 0 ||
        r.disks_per_set <= 0 ||
        static_cast<uint64_t>(r.set_count) * static_cast<uint64_t>(r.disks_per_set) != n)
        return 0;
    if (!create_shape(r.type_code, r.set_count, r.disks_per_set, r.d_spare, shape)) return 0;
    bool smart_error = false;
    for (const std::string& name : r.disks) {
        const SimDisk* d = find_disk_by_name(m, name.c_str());
        if (d == nullptr || d->type != "Disk") return 0;
        for (const Member& seen : *members)
            if (seen.disk == d) return 0;
        members->push_back({d, disk_space(m, *d)});
        smart_error = smart_error || d->state == "SMART_Error";
    }
    return smart_error ? kKxSmartErrors : 1;
}

uint64_t capacity_sectors(const Shape& shape, const std::vector<Member>& members) {
    uint64_t smallest = UINT64_MAX, total = 0;
    for (const Member& e : members) {
        smallest = std::min(smallest, e.space.largest_free_sectors);
        total += e.space.largest_free_sectors;
    }
    return shape.data_units == 0 ? total : shape.data_units * smallest;
}

bool id_in_use(const SimModel& m, uint64_t id) {
    for (const SimArray& a : m.arrays)
        if (a.id == id) return true;
    return false;
}

bool name_in_use(const SimModel& m, const std::string& name) {
    for (const SimArray& a : m.arrays)
        if (a.name == name) return true;
    return std::find(m.retired_names.begin(), m.retired_names.end(), name) !=
           m.retired_names.end();
}

// A display name as the model keeps it: the DP field's 39 characters, a
// caret (which the configuration text can't carry) as "_". False for a
// name holding a control character, which the scenario may not hold.
bool display_name_of(const std::string& given, std::string* out) {
    std::string name = given.substr(0, 39);
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return false;
        if (c == '^') c = '_';
    }
    *out = name;
    return true;
}

std::string cache_text(uint32_t cache_mode) {
    bool read = (cache_mode & kCacheRead) != 0, write = (cache_mode & kCacheWrite) != 0;
    return read && write ? "RW" : read ? "R" : write ? "W" : "NC";
}

}  // namespace

int op_create_info(const SimModel& m, const CreateRequest& r, uint64_t* max_mb) {
    Shape shape;
    std::vector<Member> members;
    int result = resolve_members(m, r, &shape, &members);
    if (result != 1) return result;
    *max_mb = capacity_sectors(shape, members) / 2048;
    return 1;
}

namespace {

// The named spares as disk numbers; false for a spare the controller
// refuses: unknown, uninitialised, a global spare, a member of any array
// (the new one included), named twice, or more than the array may have.
bool resolve_spares(const SimModel& m, const CreateRequest& r, const std::vector<Member>& members,
                    std::vector<int>* spares) {
    if (r.spares.size() > static_cast<size_t>(kModelMaxSpares)) return false;
    for (const std::string& name : r.spares) {
        const SimDisk* d = find_disk_by_name(m, name.c_str());
        if (d == nullptr || d->type != "Disk" || d->global_spare || is_member(m, d->number))
            return false;
        for (const Member& e : members)
            if (e.disk == d) return false;
        if (std::find(spares->begin(), spares->end(), d->number) != spares->end()) return false;
        spares->push_back(d->number);
    }
    return true;
}

// Size (sectors), priority and preferred id; false when one is refused.
bool check_create_values(const SimModel& m, const CreateRequest& r, const Shape& shape,
                         const std::vector<Member>& members, uint64_t* size) {
    if (r.size_mb == 0 || r.size_mb > UINT64_MAX / 2048) return false;
    *size = r.size_mb * 2048;
    if (*size > capacity_sectors(shape, members)) return false;
    if (r.priority < 0 || r.priority > 99) return false;
    return r.preferred_id == 0 || !id_in_use(m, r.preferred_id);
}

// The lowest free array number 1..8; 0 when all are taken.
int free_array_number(const SimModel& m) {
    for (int candidate = 1; candidate <= 8; ++candidate)
        if (find_array(m, candidate) == nullptr) return candidate;
    return 0;
}

// Striped levels put an equal share on every member, rounded up so the
// shares hold the whole size; a concatenation fills the disks in order.
SimLayout new_layout(const Shape& shape, const CreateRequest& r,
                     const std::vector<Member>& members, uint64_t size) {
    SimLayout layout;
    layout.raid_type = shape.raid_type;
    layout.first_count = r.set_count;
    layout.second_count = r.disks_per_set;
    layout.size_sectors = size;  // the size asked for, not what the members round up to
    uint64_t remaining = size;
    const uint64_t share =
        shape.data_units == 0 ? 0 : (size + shape.data_units - 1) / shape.data_units;
    for (const Member& e : members) {
        uint64_t used = share;
        if (shape.data_units == 0) {
            used = std::min(remaining, e.space.largest_free_sectors);
            remaining -= used;
        }
        layout.members.push_back({e.disk->number, e.space.largest_free_offset, used, ""});
    }
    return layout;
}

// The id is the preferred one, else drawn from the seed, so a scenario
// and a command line give the same id. The device name is "LD<number>",
// or the first "LD<number>_<k>" that no array has and none had.
void name_new_array(SimModel* m, const CreateRequest& r, SimArray* a) {
    a->id = r.preferred_id;
    if (a->id == 0) {
        do a->id = next_random(m);
        while (a->id == 0 || a->id == UINT64_MAX || id_in_use(*m, a->id));
    }
    a->name = "LD" + std::to_string(a->number);
    for (int k = 2; name_in_use(*m, a->name); ++k)
        a->name = "LD" + std::to_string(a->number) + "_" + std::to_string(k);
}

// Redundant levels initialise, unless told not to (no sync, zero).
void start_initialisation(const Shape& shape, const CreateRequest& r, uint64_t size, int64_t now,
                          SimArray* a) {
    if (!shape.redundant || (r.flags & (kCreateNoSync | kCreateZero)) != 0) return;
    SimTask t;
    t.type = "CREATE";
    t.priority = r.priority != 0 ? r.priority : 50;
    t.start = now;
    t.duration = background_duration(size);
    a->task = t;
}

}  // namespace

int op_create_array(SimModel* m, const CreateRequest& r, int64_t now, std::string* device_name,
                    std::vector<std::string>* events) {
    Shape shape;
    std::vector<Member> members;
    int result = resolve_members(*m, r, &shape, &members);
    if (result != 1) return result;
    // A disk reserved as a spare is not free for an array.
    for (const Member& e : members)
        if (e.disk->global_spare || is_dedicated_spare(*m, e.disk->number)) return 0;
    std::vector<int> spares;
    uint64_t size = 0;
    std::string display_name;
    if (!resolve_spares(*m, r, members, &spares) ||
        !check_create_values(*m, r, shape, members, &size) ||
        !display_name_of(r.name, &display_name))
        return 0;
    const int number = free_array_number(*m);
    if (number == 0) return 0;

    // Every check passed; from here on the model changes.
    SimArray a;
    a.number = number;
    name_new_array(m, r, &a);
    a.display_name = display_name;
    a.cache = cache_text(r.cache_mode);
    a.scan = (r.flags & kCreateScanArray) != 0;
    a.distributed_spare = shape.distributed_spare ? 1 : 0;
    a.spares = spares;
    a.layouts.push_back(new_layout(shape, r, members, size));
    start_initialisation(shape, r, size, now, &a);
    // Arrays stay in number order, as the controller lists them.
    auto at = std::find_if(m->arrays.begin(), m->arrays.end(),
                           [&](const SimArray& other) { return other.number > number; });
    m->arrays.insert(at, a);
    *device_name = a.name;
    const int args[8] = {number, 0, 0, 0, 0, 0, 0, 0};
    events->push_back(format_event(m, kMsgArrayCreated, "Array created", args));
    return 1;
}

int op_initialize_disk(SimModel* m, const std::string& disk, std::vector<std::string>* events) {
    SimDisk* d = disk_by_name(m, disk);
    if (d == nullptr) return 0;
    // The data of a healthy array can't be wiped away under it; a legacy
    // array is only the disk's old contents and goes with them.
    for (const SimArray& a : m->arrays)
        for (const SimLayout& l : a.layouts) {
            if (l.raid_type == "LEGACY") continue;
            const std::string& state = l.state.empty() ? a.state : l.state;
            for (const SimMember& e : l.members)
                if (e.disk == d->number && state == "NORMAL") return 0;
        }
    const int number = d->number;
    d->type = "Disk";
    for (size_t i = 0; i < m->arrays.size();) {
        SimArray& a = m->arrays[i];
        bool legacy_here = false;
        for (SimLayout& l : a.layouts)
            for (SimMember& e : l.members) {
                if (e.disk != number) continue;
                if (l.raid_type == "LEGACY") {
                    legacy_here = true;
                } else {
                    // The member of a degraded or failed array stays
                    // as a missing member.
                    e.disk = 0;
                    e.error = "Fail";
                }
            }
        if (legacy_here) {
            const int args[8] = {a.number, 0, 0, 0, 0, 0, 0, 0};
            events->push_back(format_event(m, kMsgArrayDeleted, "Array deleted", args));
            m->retired_names.push_back(a.name);
            m->arrays.erase(m->arrays.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    const int args[8] = {number, 0, 0, 0, 0, 0, 0, 0};
    events->push_back(format_event(m, kMsgDiskInitialized, "Disk initialized", args));
    return 1;
}

int op_delete_array(SimModel* m, const std::string& array, std::vector<std::string>* events) {
    SimArray* a = find_array_by_name(*m, array.c_str());
    if (a == nullptr || a->lock_count > 0) return 0;
    int args[8] = {a->number, 0, 0, 0, 0, 0, 0, 0};
    m->retired_names.push_back(a->name);
    m->arrays.erase(m->arrays.begin() + (a - m->arrays.data()));
    events->push_back(format_event(m, kMsgArrayDeleted, "Array deleted", args));
    return 1;
}

int op_set_attribute(SimModel* m, const std::string& array, uint32_t word) {
    SimArray* a = find_array_by_name(*m, array.c_str());
    if (a == nullptr || (word & (kAttrSelectHidden | kAttrSelectScan)) == 0) return 0;
    if (word & kAttrSelectHidden) a->hidden = (word & kAttrHidden) != 0;
    if (word & kAttrSelectScan) a->scan = (word & kAttrScan) != 0;
    return 1;
}

int op_set_display_name(SimModel* m, const std::string& array, const std::string& name) {
    SimArray* a = find_array_by_name(*m, array.c_str());
    if (a == nullptr) return 0;
    return display_name_of(name, &a->display_name) ? 1 : 0;
}

int op_set_cache(SimModel* m, const std::string& array, uint32_t cache_mode) {
    SimArray* a = find_array_by_name(*m, array.c_str());
    if (a == nullptr) return 0;
    a->cache = cache_text(cache_mode);
    return 1;
}

int op_set_priority(SimModel* m, const std::string& array, int priority) {
    SimArray* a = find_array_by_name(*m, array.c_str());
    if (a == nullptr || !a->task || priority < 1 || priority > 99) return 0;
    a->task->priority = priority;
    return 1;
}

int op_task_control(SimModel* m, const std::string& array, uint32_t code, int64_t now) {
    SimArray* a = find_array_by_name(*m, array.c_str());
    if (a == nullptr || !a->task) return 0;
    SimTask& t = *a->task;
    switch (code) {
        case kTaskPause:
            if (t.paused) return 0;
            // Kept within the range a scenario may hold, so the file stays valid.
            t.elapsed = std::min(static_cast<double>(kMaxSimSeconds),
                                 t.elapsed + static_cast<double>(std::max<int64_t>(0, now - t.start)));
            t.paused = true;
            return 1;
        case kTaskResume:
            if (!t.paused) return 0;
            t.paused = false;
            t.start = now;
            return 1;
        case kTaskRemove:  // an unfinished transform keeps its source
            if ((t.type == "TRANSFORM" || t.type == "RESTORE") && a->layouts.size() == 2)
                a->layouts.pop_back();
            unlink_copy_partner(m, *a);  // a copy's pair is unlinked on both sides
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
        if (!a->task || a->task->type != type) return 0;
        a->task.reset();
        return 1;
    }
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
            if (it != a->spares.end() || d->global_spare || is_member(*m, d->number) ||
                a->spares.size() >= static_cast<size_t>(kModelMaxSpares))
                return 0;
            a->spares.push_back(d->number);
        } else {
            if (it == a->spares.end()) return 0;
            a->spares.erase(it);
        }
        args[1] = a->number;
    }
    events->push_back(format_event(m, add ? kMsgSpareAdded : kMsgSpareRemoved,
                                   add ? "Spare disk added" : "Spare disk removed", args));
    return 1;
}

int op_remove_all_spares(SimModel* m, const std::string& array) {
    SimArray* a = find_array_by_name(*m, array.c_str());
    if (a == nullptr) return 0;
    a->spares.clear();
    return 1;
}

int op_disk_setting(SimModel* m, const std::string& disk, int op) {
    SimDisk* d = disk_by_name(m, disk);
    if (d == nullptr) return 0;
    switch (op) {
        case kDiskWriteCacheOn:
            d->write_cache = true;
            return 1;
        case kDiskWriteCacheOff:
            d->write_cache = false;
            return 1;
        case kDiskReadCacheOn:
            d->read_cache = true;
            return 1;
        case kDiskReadCacheOff:
            d->read_cache = false;
            return 1;
        case kDiskBlinkSecond:
        case kDiskBlinkFirst:
            return 1;  // blink phases: nothing to keep
        case kDiskPowerOn:
            d->power_management = true;
            return 1;
        case kDiskPowerOff:
            d->power_management = false;
            return 1;
        case kDiskAcousticOn:
            d->acoustic_management = true;
            return 1;
        case kDiskAcousticOff:
            d->acoustic_management = false;
            return 1;
        case kDiskSmartPollOn:
        case kDiskSmartPollOff:
            if (d->port_type & kPortSas) return 0;  // SAS disks have no SMART polling
            d->smart_poll = op == kDiskSmartPollOn;
            return 1;
        default:
            return 0;
    }
}

}  // namespace qzsim
