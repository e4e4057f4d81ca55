#include "sim/rules/rebuild.h"

#include <algorithm>
#include <string_view>

#include "sim/model/messages.h"

namespace qzsim {

namespace {

// Every query asks these of every array when the scenario is read: texts
// are compared as views, at the literals' known lengths.
using namespace std::string_view_literals;

bool parity_level(std::string_view t) { return t == "RAID5"sv || t == "RAID50"sv; }

bool redundant_level(std::string_view t) {
    return parity_level(t) || t == "RAID1"sv || t == "RAID1N"sv || t == "RAID10"sv ||
           t == "RAID10N"sv;
}

bool member_failed(const SimModel& m, const SimMember& e) {
    return std::string_view(e.error) == "Fail"sv || find_disk(m, e.disk) == nullptr;
}

// The first failed member of the layout when every set still holds its
// data (a parity set loses at most one member, a mirror all but one);
// -1 when nothing is to be rebuilt or the array's data is lost.
int member_to_rebuild(const SimModel& m, const SimLayout& l) {
    const size_t per = l.second_count > 0 ? static_cast<size_t>(l.second_count) : 1;
    const size_t tolerated = parity_level(l.raid_type) ? 1 : per - 1;
    int first = -1;
    for (size_t set = 0; set * per < l.members.size(); ++set) {
        size_t failed = 0;
        for (size_t k = set * per; k < std::min(l.members.size(), (set + 1) * per); ++k) {
            if (!member_failed(m, l.members[k])) continue;
            ++failed;
            if (first < 0) first = static_cast<int>(k);
        }
        if (failed > tolerated) return -1;
    }
    return first;
}

bool usable_spare(const SimModel& m, const SimDisk& d, uint64_t size) {
    return d.type == "Disk" && d.state == "NORMAL" && disk_space(m, d).largest_free_sectors >= size;
}

// A dedicated spare of the array first, else a global spare: its index
// in m.disks, -1 when none can take the member.
int choose_spare(const SimModel& m, const SimArray& a, uint64_t size) {
    for (int number : a.spares)
        for (size_t i = 0; i < m.disks.size(); ++i)
            if (m.disks[i].number == number && usable_spare(m, m.disks[i], size))
                return static_cast<int>(i);
    for (size_t i = 0; i < m.disks.size(); ++i)
        if (m.disks[i].global_spare && usable_spare(m, m.disks[i], size)) return static_cast<int>(i);
    return -1;
}

bool may_start(const SimArray& a) {
    if (a.removed || a.layouts.size() != 1 || std::string_view(a.state) == "OFFLINE"sv)
        return false;
    if (!redundant_level(a.layouts[0].raid_type)) return false;
    return !a.task || std::string_view(a.task->type) == "CHECK"sv ||
           std::string_view(a.task->type) == "CHECK_BITMAP"sv;
}

void start_rebuild(SimModel* m, SimArray* a, int member, SimDisk* spare, int64_t now,
                   std::vector<std::string>* events) {
    SimMember& e = a->layouts[0].members[static_cast<size_t>(member)];
    const DiskSpace space = disk_space(*m, *spare);
    auto dedicated = std::find(a->spares.begin(), a->spares.end(), spare->number);
    if (dedicated != a->spares.end()) {
        a->spares.erase(dedicated);
    } else {
        spare->global_spare = false;
    }
    e.disk = spare->number;
    e.offset = space.largest_free_offset;
    e.error.clear();
    if (a->state == "NORMAL") {
        a->state = "DEGRADED";
        const int args[8] = {a->number, 0, 0, 0, 0, 0, 0, 0};
        events->push_back(format_event(m, kMsgArrayDegraded, "Array degraded", args));
    }
    SimTask t;
    t.type = "REBUILD";
    t.start = now;
    t.duration = rebuild_duration(e.size);
    a->task = t;
    const int args[8] = {a->number, spare->number, 0, 0, 0, 0, 0, 0};
    events->push_back(format_event(m, kMsgRebuildStarted, "Array rebuild started", args));
}

}  // namespace

double rebuild_duration(uint64_t member_sectors) {
    return std::max(60.0, static_cast<double>(member_sectors) / 2048.0 / 100.0);
}

namespace {

// The member of `a` that a rebuild would take over and the index of the
// spare that would take it; false when no rebuild can start on `a`.
bool rebuild_at_hand(const SimModel& m, const SimArray& a, int* member, int* spare) {
    if (!may_start(a)) return false;
    *member = member_to_rebuild(m, a.layouts[0]);
    if (*member < 0) return false;
    *spare = choose_spare(m, a, a.layouts[0].members[static_cast<size_t>(*member)].size);
    return *spare >= 0;
}

}  // namespace

bool start_rebuilds(SimModel* model, int64_t now, std::vector<std::string>* events) {
    bool changed = false;
    for (SimArray& a : model->arrays) {
        int member = -1, spare = -1;
        if (!rebuild_at_hand(*model, a, &member, &spare)) continue;
        start_rebuild(model, &a, member, &model->disks[static_cast<size_t>(spare)], now, events);
        changed = true;
    }
    return changed;
}

bool rebuild_due(const SimModel& model) {
    int member = -1, spare = -1;
    for (const SimArray& a : model.arrays)
        if (rebuild_at_hand(model, a, &member, &spare)) return true;
    return false;
}

}  // namespace qzsim
