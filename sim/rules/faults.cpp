/*
 * Applies faults injected from outside to a SimModel and queues the events they raise. fail_disk
 * and pull_disk both go through fail_members, which marks the disk's members failed in every array
 * and uses layout_survives to choose between DEGRADED and OFFLINE. pull_disk and insert_disk also
 * save the model into the group JSON before moving the disk's record between "disks" and
 * "pulled_disks". Each entry point returns "" when it changed something, or a message saying why
 * it did nothing.
 */
#include "sim/rules/faults.h"

#include <algorithm>

#include "sim/model/messages.h"

namespace qzsim {

namespace {

// A member counts as failed only when its error is exactly "Fail", the text fail_members writes.
bool member_failed(const SimMember& m) { return m.error == "Fail"; }

// Members per set, from the layout's set count.
size_t set_size(const SimLayout& l) {
    // first_count is taken as the number of sets, and zero or less means one set; for example, 6
    // members with first_count 2 give sets of 3.
    size_t sets = l.first_count > 0 ? static_cast<size_t>(l.first_count) : 1;
    size_t size = l.members.size() / sets;
    // When there are more sets than members (2 members, first_count 3, so 2/3 = 0), the whole
    // layout is treated as one set.
    return size > 0 ? size : l.members.size();
}

// The failed members of each set, at most `tolerated` per set.
bool sets_within(const SimLayout& l, size_t tolerated, bool keep_one) {
    size_t size = set_size(l);
    for (size_t start = 0; start < l.members.size(); start += size) {
        // The last set is shorter when the members do not divide evenly: 7 members in sets of 3
        // give the ranges 0-3, 3-6 and 6-7.
        size_t end = std::min(start + size, l.members.size());
        size_t failed = 0;
        for (size_t i = start; i < end; ++i) failed += member_failed(l.members[i]) ? 1 : 0;
        // With keep_one, a set is lost only when every member in it has failed (one working copy
        // is enough); otherwise it is lost when more than `tolerated` members have failed.
        if (keep_one ? failed >= end - start : failed > tolerated) return false;
    }
    return true;
}

void queue(SimModel* model, Events* events, uint16_t number, const char* text, int a0, int a1) {
    // format_event takes eight arguments, so the ones not used are zero.
    const int args[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
    events->push_back(format_event(model, number, text, args));
}

// Marks the disk's members failed and settles the state of each array
// they belong to.
void fail_members(SimModel* model, int disk, Events* events) {
    for (SimArray& a : model->arrays) {
        bool hit = false;
        bool survives = true;
        for (SimLayout& l : a.layouts) {
            for (SimMember& m : l.members) {
                // Members that have already failed are skipped, so failing a disk whose members
                // are all down already leaves hit false and raises no array event.
                if (m.disk != disk || member_failed(m)) continue;
                m.error = "Fail";
                hit = true;
            }
            // Every layout of the array counts, including those the disk is not in, so a single
            // layout that cannot survive takes the whole array off-line.
            survives = survives && layout_survives(l);
        }
        // Arrays that gained no new failed member, and arrays that are already off-line, keep
        // their state and raise no event.
        if (!hit || a.state == "OFFLINE") continue;
        if (!survives) {
            a.state = "OFFLINE";
            queue(model, events, kMsgArrayOffline, "Array off-line", a.number, disk);
        } else if (a.state != "DEGRADED") {
            a.state = "DEGRADED";
            queue(model, events, kMsgArrayDegraded, "Array degraded", a.number, disk);
        }
    }
}

// Returns the first disk with that number, or null when there is none.
SimDisk* disk_of(SimModel* model, int number) {
    for (SimDisk& d : model->disks)
        if (d.number == number) return &d;
    return nullptr;
}

std::string no_disk(int disk) { return "there is no disk " + std::to_string(disk); }

}  // namespace

bool layout_survives(const SimLayout& l) {
    const std::string& t = l.raid_type;
    // Mirror levels survive as long as each set keeps one working member.
    if (t == "RAID1" || t == "RAID1N" || t == "RAID10" || t == "RAID10N")
        return sets_within(l, 0, true);
    // Each RAID5/RAID50 set tolerates one failure: RAID50 with 6 members and first_count 2
    // survives one failure in each set of 3, but not two in the same set.
    if (t == "RAID5" || t == "RAID50") return sets_within(l, 1, false);
    // Any other level is lost as soon as any member has failed.
    return std::none_of(l.members.begin(), l.members.end(), member_failed);
}

std::string fail_disk(SimModel* model, int disk, Events* events) {
    SimDisk* d = disk_of(model, disk);
    if (d == nullptr) return no_disk(disk);
    // Refusing a second failure keeps the disk and array events from being queued twice.
    if (d->state == "FAILED") return "disk " + std::to_string(disk) + " has failed already";
    d->state = "FAILED";
    queue(model, events, kMsgDiskFailed, "Disk failed", disk, 0);
    fail_members(model, disk, events);
    return "";
}

std::string pull_disk(SimModel* model, Json* group, int disk, Events* events) {
    // A disk that has already failed can still be pulled.
    if (disk_of(model, disk) == nullptr) return no_disk(disk);
    queue(model, events, kMsgDiskRemoved, "Disk removed", disk, 0);
    fail_members(model, disk, events);
    // The pulled disk also leaves every array's spare list.
    for (SimArray& a : model->arrays) std::erase(a.spares, disk);
    // Saved first so that the record moved below carries the model's state at the time of the
    // pull.
    save_model(*model, group);
    // Made before the reference below: a new key moves the group's others.
    if (!group->contains("pulled_disks")) (*group)["pulled_disks"] = Json::array();
    Json& disks = (*group)["disks"];
    for (size_t i = 0; i < disks.size(); ++i) {
        // Records without a number read as -1; only the first record with a matching number is
        // moved.
        if (disks[i].value("number", -1) != disk) continue;
        (*group)["pulled_disks"].push_back(disks[i]);
        disks.erase(i);
        break;
    }
    return "";
}

std::string insert_disk(SimModel* model, Json* group, int disk, Events* events) {
    Json* pulled = group->contains("pulled_disks") ? &(*group)["pulled_disks"] : nullptr;
    size_t at = 0;
    while (pulled != nullptr && at < pulled->size() && (*pulled)[at].value("number", -1) != disk)
        ++at;
    if (pulled == nullptr || at == pulled->size())
        return "disk " + std::to_string(disk) + " has not been pulled out";
    // A disk the model still has cannot be inserted, even when a pulled record for it exists.
    if (disk_of(model, disk) != nullptr) return "disk " + std::to_string(disk) + " is present";
    queue(model, events, kMsgDiskInserted, "Disk inserted", disk, 0);
    save_model(*model, group);
    // Copied because the pulled entry is erased below; the disk comes back NORMAL and no longer a
    // global spare.
    Json record = (*pulled)[at];
    record["state"] = "NORMAL";
    record["global_spare"] = false;
    // Back in its place: the disks stay in the order of their numbers.
    Json& disks = (*group)["disks"];
    size_t place = 0;
    while (place < disks.size() && disks[place].value("number", -1) < disk) ++place;
    disks.insert(disks.begin() + static_cast<std::ptrdiff_t>(place), record);
    pulled->erase(at);
    return "";
}

std::string smart_error(SimModel* model, int disk, Events* events) {
    SimDisk* d = disk_of(model, disk);
    if (d == nullptr) return no_disk(disk);
    const std::string number = std::to_string(disk);
    // Only a working SATA disk keeps the ATA logs that show the errors.
    if (d->port_type & kPortSas) return "disk " + number + " is a SAS disk: it has no SMART data";
    if (d->type != "Disk") return "disk " + number + " is not initialised";
    if (d->state == "FAILED") return "disk " + number + " has failed";
    if (d->state == "SMART_Error") return "disk " + number + " reports SMART errors already";
    d->state = "SMART_Error";
    queue(model, events, kMsgDiskSmartError, "Disk reports SMART errors", disk, 0);
    return "";
}

}  // namespace qzsim
