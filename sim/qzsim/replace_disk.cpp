#include "sim/qzsim/replace_disk.h"

#include <algorithm>

#include "sim/model/messages.h"
#include "sim/rules/rebuild.h"

namespace qzsim {

namespace {

// The new disk: the old one's slot, size and model, a serial number of its
// own, nothing on it.
void put_new_disk(SimDisk* d) {
    d->state = "NORMAL";
    d->type = "Disk";
    d->global_spare = false;
    d->serial = "R" + std::to_string(d->number) + (d->serial.size() > 6 ? d->serial.substr(0, 6) : d->serial);
}

// The members the old disk held become missing, and each of their arrays
// takes the new disk as its spare.
void free_members(SimModel* model, int disk) {
    for (SimArray& a : model->arrays) {
        bool held = false;
        for (SimLayout& l : a.layouts)
            for (SimMember& m : l.members)
                if (m.disk == disk) {
                    m.disk = 0;
                    m.error = "Fail";
                    held = true;
                }
        if (held && std::find(a.spares.begin(), a.spares.end(), disk) == a.spares.end())
            a.spares.push_back(disk);
    }
}

}  // namespace

std::string replace_disk(SimModel* model, int disk, int64_t now, Events* events) {
    SimDisk* d = nullptr;
    for (SimDisk& candidate : model->disks)
        if (candidate.number == disk) d = &candidate;
    if (d == nullptr) return "there is no disk " + std::to_string(disk);
    if (d->state != "FAILED") return "disk " + std::to_string(disk) + " has not failed";
    put_new_disk(d);
    free_members(model, disk);
    const int args[8] = {disk, 0, 0, 0, 0, 0, 0, 0};
    events->push_back(format_event(model, kMsgDiskInserted, "Disk inserted", args));
    start_rebuilds(model, now, events);
    return "";
}

}  // namespace qzsim
