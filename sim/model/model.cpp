#include "sim/model/model.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "sim/model/messages.h"
#include "sim/rules/reshape.h"

namespace qzsim {

namespace {

// The event each kind of task queues when it finishes.
struct Completion {
    const char* type;
    uint16_t number;
    const char* text;
};
const Completion kCompletions[] = {
    {"CREATE", kMsgCreateDone, "Array initialization completed"},
    {"CHECK", kMsgCheckDone, "Consistency check completed"},
    {"CHECK_BITMAP", kMsgBitmapCheckDone, "Bitmap check completed"},
    {"TRANSFORM", kMsgTransformDone, "Array transform completed"},
    {"RESTORE", kMsgRestoreDone, "Array restore completed"},
    {"COPY", kMsgCopyDone, "Array copy completed"},
    {"REBUILD", kMsgRebuildDone, "Array rebuild completed"},
};

const char* completion_text(const std::string& type, uint16_t* number) {
    for (const Completion& c : kCompletions) {
        if (type == c.type) {
            *number = c.number;
            return c.text;
        }
    }
    *number = kMsgTaskDone;
    return "Background task completed";
}

double task_elapsed(const SimTask& task, int64_t now) {
    double run = task.paused ? 0.0 : static_cast<double>(std::max<int64_t>(0, now - task.start));
    return task.elapsed + run;
}

}  // namespace

namespace {

// How a RAID level turns its members into capacity.
enum class CapacityRule { kStripe, kTotal, kMirror, kMirrorSets, kParity, kParitySets };

// The rule of a level: compared as views, so a level of another length
// costs one compare of sizes (every layout of every rendering asks).
CapacityRule capacity_rule(std::string_view t) {
    struct Level {
        std::string_view name;
        CapacityRule rule;
    };
    static constexpr Level kLevels[] = {
        {"RAID5", CapacityRule::kParity},       {"RAID1", CapacityRule::kMirror},
        {"RAID10", CapacityRule::kMirrorSets},  {"RAID50", CapacityRule::kParitySets},
        {"RAID1N", CapacityRule::kMirror},      {"RAID10N", CapacityRule::kMirrorSets},
        {"VOLUME", CapacityRule::kTotal},       {"LINEAR", CapacityRule::kTotal},
        {"LEGACY", CapacityRule::kTotal},
    };
    for (const Level& level : kLevels)
        if (t == level.name) return level.rule;
    return CapacityRule::kStripe;  // RAID0 and anything unknown
}

}  // namespace

uint64_t layout_capacity(const SimLayout& l) {
    if (l.size_sectors != 0) return l.size_sectors;
    if (l.members.empty()) return 0;
    uint64_t smallest = UINT64_MAX, total = 0;
    for (const SimMember& m : l.members) {
        smallest = std::min(smallest, m.size);
        total += m.size;
    }
    const uint64_t n = l.members.size();
    const uint64_t sets = l.first_count > 0 ? static_cast<uint64_t>(l.first_count) : 1;
    const uint64_t per = l.second_count > 0 ? static_cast<uint64_t>(l.second_count) : 1;
    switch (capacity_rule(l.raid_type)) {
        case CapacityRule::kTotal: return total;
        case CapacityRule::kMirror: return smallest;
        case CapacityRule::kMirrorSets: return sets * smallest;
        case CapacityRule::kParity: return (n > 1 ? n - 1 : 1) * smallest;
        case CapacityRule::kParitySets: return sets * (per > 1 ? per - 1 : 1) * smallest;
        case CapacityRule::kStripe: break;
    }
    return n * smallest;  // RAID0 and anything unknown: a plain stripe
}

namespace {

// Where a member lies: its disk's number and the sectors [start, end).
struct Use {
    int disk;
    uint64_t start, end;
    bool operator<(const Use& o) const {
        return disk != o.disk ? disk < o.disk : start != o.start ? start < o.start : end < o.end;
    }
};

// Writes the members of the model on `disk` (every disk when null) that
// take room to `out`, which has room for every member, sorted by disk and
// start; returns their end.
Use* sorted_uses(const SimModel& model, const int* disk, Use* out) {
    Use* const begin = out;
    for (const SimArray& a : model.arrays)
        for (const SimLayout& l : a.layouts)
            for (const SimMember& m : l.members)
                if ((disk == nullptr || m.disk == *disk) && m.size > 0)
                    *out++ = {m.disk, m.offset, m.offset + m.size};
    // Arrays are mostly listed in the order of their disks: then the
    // members come sorted already, which one look tells.
    if (!std::is_sorted(begin, out)) std::sort(begin, out);
    return out;
}

size_t member_count(const SimModel& model) {
    size_t count = 0;
    for (const SimArray& a : model.arrays)
        for (const SimLayout& l : a.layouts) count += l.members.size();
    return count;
}

// Room for the uses of every member of a group, on the stack while a
// group of usual size needs no more.
class UseRoom {
public:
    explicit UseRoom(const SimModel& model) {
        const size_t count = member_count(model);
        if (count > kOnStack) heap_.reset(new Use[count]);
    }
    Use* data() { return heap_ != nullptr ? heap_.get() : stack_; }

private:
    static constexpr size_t kOnStack = 64;
    Use stack_[kOnStack];
    std::unique_ptr<Use[]> heap_;
};

// The space of `disk` outside the uses [first, last), all on it.
DiskSpace space_outside(const SimDisk& disk, const Use* first, const Use* last) {
    DiskSpace space;
    if (std::string_view(disk.type) != "Disk") return space;
    uint64_t cursor = 0;
    auto gap = [&](uint64_t until) {
        if (until > cursor) {
            uint64_t g = std::min(until, disk.size_sectors) - std::min(cursor, disk.size_sectors);
            space.free_sectors += g;
            if (g > space.largest_free_sectors) {
                space.largest_free_sectors = g;
                space.largest_free_offset = cursor;
            }
        }
    };
    for (const Use* u = first; u != last; ++u) {
        gap(u->start);
        cursor = std::max(cursor, u->end);
    }
    gap(disk.size_sectors);
    return space;
}

}  // namespace

DiskSpace disk_space(const SimModel& model, const SimDisk& disk) {
    if (std::string_view(disk.type) != "Disk") return DiskSpace();
    UseRoom room(model);
    return space_outside(disk, room.data(), sorted_uses(model, &disk.number, room.data()));
}

void disk_spaces(const SimModel& model, DiskSpace* spaces) {
    UseRoom room(model);
    const Use* const begin = room.data();
    const Use* const end = sorted_uses(model, nullptr, room.data());
    const Use* last = begin;  // past the uses of the disk before
    for (const SimDisk& d : model.disks) {
        // Disks are mostly listed by number: then the uses of this one
        // start where those of the one before ended.
        const bool in_order =
            (last == begin || last[-1].disk < d.number) && (last == end || last->disk >= d.number);
        const Use* first = in_order ? last : std::lower_bound(begin, end, Use{d.number, 0, 0});
        for (last = first; last != end && last->disk == d.number;) ++last;
        *spaces++ = space_outside(d, first, last);
    }
}

std::vector<DiskSpace> disk_spaces(const SimModel& model) {
    std::vector<DiskSpace> spaces(model.disks.size());
    disk_spaces(model, spaces.data());
    return spaces;
}

const SimDisk* find_disk(const SimModel& model, int number) {
    // Disks are mostly listed by number from 1: look where that puts it
    // first. Numbers are unique in a loaded model (see model_limits).
    const size_t at = static_cast<size_t>(number) - 1;
    if (number > 0 && at < model.disks.size() && model.disks[at].number == number)
        return &model.disks[at];
    for (const SimDisk& d : model.disks)
        if (d.number == number) return &d;
    return nullptr;
}

const SimDisk* find_disk_by_name(const SimModel& model, const char* name) {
    if (name == nullptr) return nullptr;
    for (const SimDisk& d : model.disks)
        if (d.name == name) return &d;
    return nullptr;
}

SimArray* find_array(SimModel& model, int number) {
    for (SimArray& a : model.arrays)
        if (a.number == number) return &a;
    return nullptr;
}

const SimArray* find_array(const SimModel& model, int number) {
    for (const SimArray& a : model.arrays)
        if (a.number == number) return &a;
    return nullptr;
}

SimArray* find_array_by_name(SimModel& model, const char* name) {
    if (name == nullptr) return nullptr;
    for (SimArray& a : model.arrays)
        if (a.name == name) return &a;
    return nullptr;
}

int derived_os_device_number(const SimModel& model, const SimArray& array) {
    int index = 0;
    for (const SimArray& a : model.arrays)
        if (!a.hidden && !a.removed && a.number < array.number) ++index;
    return index;
}

std::string derived_os_device(const SimModel& model, const SimArray& array) {
    return kDerivedOsDevicePrefix + std::to_string(derived_os_device_number(model, array));
}

double task_percent(const SimTask& task, int64_t now) {
    if (task.duration <= 0) return 100.0;
    double p = task_elapsed(task, now) / task.duration * 100.0;
    if (p >= 100.0) return 100.0;
    if (p <= 0.0) return 0.0;
    return std::floor(p * 100.0) / 100.0;
}

namespace {

// Whether advance_tasks finishes the task of `a` at `now`.
bool task_ends(const SimArray& a, int64_t now) {
    if (!a.task || a.task->paused || a.task->linked) return false;
    return a.task->duration <= 0 || task_elapsed(*a.task, now) >= a.task->duration;
}

}  // namespace

bool tasks_due(const SimModel& model, int64_t now) {
    for (const SimArray& a : model.arrays)
        if (task_ends(a, now)) return true;
    return false;
}

bool advance_tasks(SimModel* model, int64_t now, std::vector<std::string>* events) {
    bool changed = false;
    for (SimArray& a : model->arrays) {
        if (!task_ends(a, now)) continue;
        const std::string type = a.task->type;
        if (type == "COPY") {
            finish_copy(model, &a, events);
            changed = true;
            continue;
        }
        if ((type == "TRANSFORM" || type == "RESTORE") && a.layouts.size() == 2) {
            a.layouts.erase(a.layouts.begin());
        }
        if (type == "REBUILD") {
            for (SimLayout& l : a.layouts)
                for (SimMember& m : l.members) m.error.clear();
        }
        if (type == "CREATE" || type == "TRANSFORM" || type == "RESTORE" || type == "REBUILD") {
            a.state = "NORMAL";
            for (SimLayout& l : a.layouts) l.state.clear();
        }
        a.task.reset();
        uint16_t number = 0;
        const char* text = completion_text(type, &number);
        const int args[8] = {a.number, 0, 0, 0, 0, 0, 0, 0};
        events->push_back(format_event(model, number, text, args));
        changed = true;
    }
    return changed;
}

uint64_t next_random(SimModel* model) {
    // splitmix64: small, and every seed gives a good sequence.
    uint64_t z = (model->seed += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string format_event(SimModel* model, uint16_t message_number, const std::string& text,
                         const int (&arguments)[8]) {
    uint8_t priority = message_priority(message_number);
    if (priority == 0) priority = builtin_priority(message_number);
    char buf[512];
    int n = snprintf(buf, sizeof buf, "%u:ev[0]msg(%u) %s %s.", model->next_event_sequence++,
                     static_cast<unsigned>(message_number), severity_code(priority), text.c_str());
    std::string out(buf, static_cast<size_t>(std::min<int>(n, sizeof buf - 1)));
    for (int a : arguments) out += "(" + std::to_string(static_cast<unsigned>(a)) + ")";
    return out;
}

}  // namespace qzsim
