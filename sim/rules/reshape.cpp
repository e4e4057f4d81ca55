#include "sim/rules/reshape.h"

#include <algorithm>

#include "sim/model/messages.h"

namespace qzsim {

namespace {

constexpr const char kAwaitingRescan[] = "awaiting_rescan";

const SimArray* array_named(const SimModel& m, const std::string& name) {
    for (const SimArray& a : m.arrays)
        if (a.name == name) return &a;
    return nullptr;
}

bool is_spare(const SimModel& m, const SimDisk& d) {
    if (d.global_spare) return true;
    for (const SimArray& a : m.arrays)
        if (std::find(a.spares.begin(), a.spares.end(), d.number) != a.spares.end()) return true;
    return false;
}

// A transform needs an array that is not busy with a task or another
// transformation, and destination disks that no spare role holds.
bool transform_allowed(const SimModel& m, const SimArray* source, const CreateRequest& r) {
    if (source == nullptr || source->task || source->layouts.size() != 1) return false;
    for (const std::string& name : r.disks) {
        const SimDisk* d = find_disk_by_name(m, name.c_str());
        if (d != nullptr && is_spare(m, *d)) return false;
    }
    return true;
}

// The model as the destination sees it: without the source array, whose
// space the transformation reuses.
SimModel without_array(const SimModel& m, const SimArray* source) {
    SimModel rest = m;
    rest.arrays.erase(rest.arrays.begin() + (source - m.arrays.data()));
    return rest;
}

// Background tasks of the simulated controller: a copy moves 100 MB/s, a
// transformation (which reads and rewrites every stripe) 50 MB/s; none
// takes less than a minute.
double task_duration(uint64_t sectors, double mb_per_second) {
    return std::max(60.0, static_cast<double>(sectors) / 2048.0 / mb_per_second);
}

SimTask started_task(const char* type, int priority, int64_t now, double duration) {
    SimTask t;
    t.type = type;
    t.priority = priority != 0 ? priority : 50;
    t.start = now;
    t.duration = duration;
    return t;
}

void queue(SimModel* m, std::vector<std::string>* events, uint16_t number, const char* text,
           int first, int second) {
    const int args[8] = {first, second, 0, 0, 0, 0, 0, 0};
    events->push_back(format_event(m, number, text, args));
}

bool is_mirror(const std::string& raid_type) {
    return raid_type == "RAID1" || raid_type == "RAID1N" || raid_type == "RAID10" ||
           raid_type == "RAID10N";
}

// The level of `sets` mirrors of `per` members each.
const char* mirror_level(int sets, int per) {
    if (per == 1) return sets == 1 ? "VOLUME" : "RAID0";
    if (per == 2) return sets == 1 ? "RAID1" : "RAID10";
    return sets == 1 ? "RAID1N" : "RAID10N";
}

// Which members a split takes: the last of every mirror by default, else
// the named disks, `per_mirror` of every mirror. Empty when refused.
std::vector<bool> split_members(const SimModel& m, const SimLayout& l, int mirrors,
                                int per_mirror, const std::vector<std::string>& disks) {
    const int sets = l.first_count, per = l.second_count;
    std::vector<bool> taken(l.members.size(), false);
    if (disks.empty()) {
        for (int s = 0; s < sets; ++s) taken[static_cast<size_t>(s * per + per - 1)] = true;
        return taken;
    }
    if (mirrors != sets || per_mirror < 1 || per_mirror >= per ||
        disks.size() != static_cast<size_t>(sets) * static_cast<size_t>(per_mirror))
        return {};
    for (const std::string& name : disks) {
        const SimDisk* d = find_disk_by_name(m, name.c_str());
        size_t e = 0;
        while (e < l.members.size() && (d == nullptr || taken[e] || l.members[e].disk != d->number))
            ++e;
        if (e == l.members.size()) return {};
        taken[e] = true;
    }
    for (int s = 0; s < sets; ++s) {
        const auto from = taken.begin() + s * per;
        if (std::count(from, from + per, true) != per_mirror) return {};
    }
    return taken;
}

// The members of `l` that `keep` selects, as a layout of `l.first_count` mirrors.
SimLayout part_of(const SimLayout& l, const std::vector<bool>& taken, bool keep) {
    SimLayout part;
    part.first_count = l.first_count;
    for (size_t e = 0; e < l.members.size(); ++e)
        if (taken[e] == keep) part.members.push_back(l.members[e]);
    part.second_count = static_cast<int>(part.members.size()) / std::max(1, l.first_count);
    part.raid_type = mirror_level(part.first_count, part.second_count);
    part.size_sectors = layout_capacity(l);
    return part;
}

int free_array_number(const SimModel& m) {
    for (int candidate = 1; candidate <= 8; ++candidate)
        if (find_array(m, candidate) == nullptr) return candidate;
    return 0;
}

bool id_in_use(const SimModel& m, uint64_t id) {
    for (const SimArray& a : m.arrays)
        if (a.id == id) return true;
    return false;
}

// A new array number `number` for the split-off half, with a fresh id and
// device name.
SimArray split_off_array(SimModel* m, const SimArray& from, int number, SimLayout layout,
                         bool hide) {
    SimArray a;
    a.number = number;
    do a.id = next_random(m);
    while (a.id == 0 || a.id == UINT64_MAX || id_in_use(*m, a.id));
    a.name = "LD" + std::to_string(number);
    for (int k = 2; array_named(*m, a.name) != nullptr; ++k)
        a.name = "LD" + std::to_string(number) + "_" + std::to_string(k);
    a.cache = from.cache;
    a.hidden = hide;
    a.layouts.push_back(std::move(layout));
    a.extra[kAwaitingRescan] = true;
    return a;
}

}  // namespace

int op_transform_info(const SimModel& m, const std::string& source, const CreateRequest& r,
                      uint64_t* max_mb) {
    const SimArray* a = array_named(m, source);
    if (!transform_allowed(m, a, r)) return 0;
    return op_create_info(without_array(m, a), r, max_mb);
}

int op_transform(SimModel* m, const std::string& source, const CreateRequest& r, int64_t now,
                 std::vector<std::string>* events) {
    SimArray* a = find_array_by_name(*m, source.c_str());
    if (!transform_allowed(*m, a, r)) return 0;
    // The destination is built as a create in the space the source leaves
    // would be; only its layout is kept.
    SimModel rest = without_array(*m, a);
    CreateRequest destination = r;
    destination.spares.clear();
    destination.flags = kCreateNoSync;  // no initialisation: the transformation fills it
    destination.name.clear();
    destination.preferred_id = 0;
    std::string name;
    std::vector<std::string> ignored;
    const int result = op_create_array(&rest, destination, now, &name, &ignored);
    if (result != 1) return result;
    const SimArray* built = array_named(rest, name);
    a->layouts.push_back(built->layouts[0]);
    a->distributed_spare = built->distributed_spare;
    a->task = started_task("TRANSFORM", r.priority, now,
                           task_duration(built->layouts[0].size_sectors, 50.0));
    queue(m, events, kMsgTransformStarted, "Array transform started", a->number, 0);
    return 1;
}

int op_copy(SimModel* m, const std::string& source, const std::string& destination, bool unlink,
            int priority, int64_t now, std::vector<std::string>* events) {
    SimArray* from = find_array_by_name(*m, source.c_str());
    SimArray* to = find_array_by_name(*m, destination.c_str());
    if (from == nullptr || to == nullptr || from == to || from->task || to->task) return 0;
    if (from->layouts.size() != 1 || to->layouts.size() != 1 || priority < 0 || priority > 99)
        return 0;
    const uint64_t size = layout_capacity(from->layouts[0]);
    if (layout_capacity(to->layouts[0]) < size) return 0;
    SimTask t = started_task("COPY", priority, now, task_duration(size, 100.0));
    t.copy_from = from->number;
    t.copy_to = to->number;
    t.unlink_when_done = unlink;
    from->task = t;
    to->task = t;
    queue(m, events, kMsgCopyStarted, "Array copy started", from->number, to->number);
    return 1;
}

int op_split(SimModel* m, const std::string& array, int type_code, int mirrors, int per_mirror,
             const std::vector<std::string>& disks, bool hide, std::vector<std::string>* events) {
    SimArray* a = find_array_by_name(*m, array.c_str());
    if (a == nullptr || a->task || a->layouts.size() != 1 || type_code != kTypeStripeMirror)
        return 0;
    const SimLayout whole = a->layouts[0];
    if (!is_mirror(whole.raid_type) || whole.second_count < 2) return 0;
    const std::vector<bool> taken = split_members(*m, whole, mirrors, per_mirror, disks);
    const int number = free_array_number(*m);
    if (taken.empty() || number == 0) return 0;
    a->layouts[0] = part_of(whole, taken, false);
    a->distributed_spare = 0;
    const int from_number = a->number;
    SimArray half = split_off_array(m, *a, number, part_of(whole, taken, true), hide);
    // Arrays stay in number order, as the controller lists them.
    auto at = std::find_if(m->arrays.begin(), m->arrays.end(),
                           [&](const SimArray& other) { return other.number > number; });
    m->arrays.insert(at, half);
    queue(m, events, kMsgArraySplit, "Array split", from_number, number);
    return 1;
}

void reveal_split_arrays(SimModel* m) {
    for (SimArray& a : m->arrays) {
        if (!a.extra.is_object()) continue;
        a.extra.erase(kAwaitingRescan);
        if (a.extra.empty()) a.extra = Json();  // a record without keys of its own
    }
}

bool awaiting_rescan(const SimArray& a) {
    return a.extra.contains(kAwaitingRescan) && a.extra[kAwaitingRescan] == true;
}

namespace {

// The other array of a copy pair when it carries the pair's task too.
SimArray* copy_partner(SimModel* m, const SimArray& a) {
    if (!a.task || a.task->type != "COPY") return nullptr;
    const SimTask& t = *a.task;
    SimArray* other = find_array(*m, a.number == t.copy_from ? t.copy_to : t.copy_from);
    if (other == nullptr || other == &a || !other->task || other->task->type != "COPY" ||
        other->task->copy_from != t.copy_from || other->task->copy_to != t.copy_to)
        return nullptr;
    return other;
}

void end_copy_task(SimArray* a, bool unlink) {
    if (unlink) {
        a->task.reset();
        return;
    }
    // Linked: the task stays, complete, until it is removed (an unlink).
    a->task->linked = true;
    a->task->paused = false;
    a->task->elapsed = a->task->duration;
}

}  // namespace

void finish_copy(SimModel* m, SimArray* a, std::vector<std::string>* events) {
    // Both arrays of the pair end together, with one event.
    SimArray* partner = copy_partner(m, *a);
    const bool unlink = a->task->unlink_when_done;
    const int source = partner != nullptr ? a->task->copy_from : a->number;
    queue(m, events, kMsgCopyDone, "Array copy completed", source, 0);
    if (partner != nullptr) end_copy_task(partner, unlink);
    end_copy_task(a, unlink);
}

void unlink_copy_partner(SimModel* m, const SimArray& a) {
    if (SimArray* other = copy_partner(m, a)) other->task.reset();
}

}  // namespace qzsim
