/*
 * Applies the controller's maintenance requests to the model on top of the plain state changes in
 * operations.h. Nearly every request first looks its array up with live_array, so an array marked
 * removed is refused as unknown; only the rescan reaches such arrays. The on_live_array wrapper
 * passes work to an op_* call and queues one event through format_event when that call returns 1.
 * Recovery, off-lining, rescanning, blinking and COPY unlinking change the model directly instead.
 * statistics_text only reads the model.
 */
#include "sim/rules/maintenance.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "sim/model/messages.h"
#include "sim/rules/operations.h"
#include "sim/rules/reshape.h"

namespace qzsim {

namespace {

// The array with this device name, unless it was taken off-line.
SimArray* live_array(SimModel* m, const std::string& name) {
    SimArray* a = find_array_by_name(*m, name.c_str());
    return a != nullptr && !a->removed ? a : nullptr;
}

// Linear search by device name; the first disk with that name wins, and nullptr means no such
// disk.
SimDisk* disk_named(SimModel* m, const std::string& name) {
    for (SimDisk& d : m->disks)
        if (d.name == name) return &d;
    return nullptr;
}

// Packs up to two integers into the eight-slot argument array that format_event takes, with the
// rest zero; the spare-removed events use it as disk number, array number.
void queue(SimModel* m, Events* events, uint16_t number, const char* text, int first,
           int second = 0) {
    const int args[8] = {first, second, 0, 0, 0, 0, 0, 0};
    events->push_back(format_event(m, number, text, args));
}

// Runs `op` on a live array and queues the event when it succeeds.
template <class Op>
int on_live_array(SimModel* m, const std::string& array, Events* events, uint16_t number,
                  const char* text, Op op) {
    // The array is resolved only to refuse unknown or off-line names and to read its number before
    // op runs. The event uses that saved number rather than looking the array up again.
    SimArray* a = live_array(m, array);
    if (a == nullptr) return 0;
    const int array_number = a->number;
    const int result = op();
    // Any result other than 1 is passed back unchanged and queues nothing.
    if (result == 1) queue(m, events, number, text, array_number);
    return result;
}

// Looks only at the first layout, which must exist; an array whose first layout has no members
// gives 0.
uint64_t largest_member(const SimArray& a) {
    uint64_t size = 0;
    for (const SimMember& e : a.layouts[0].members) size = std::max(size, e.size);
    return size;
}

// Only mirror and parity levels are listed, so RAID0 stripes and VOLUME concatenations never
// qualify for a check.
bool is_redundant_level(const std::string& t) {
    return t == "RAID1" || t == "RAID1N" || t == "RAID10" || t == "RAID10N" || t == "RAID5" ||
           t == "RAID50";
}

bool array_normal(const SimArray& a) {
    for (const SimLayout& l : a.layouts) {
        // A layout's own state overrides the array's when it is set. Every layout must be NORMAL,
        // and an array with no layouts counts as normal.
        const std::string& state = l.state.empty() ? a.state : l.state;
        if (state != "NORMAL") return false;
    }
    return true;
}

bool member_of(const SimArray& a, int disk) {
    // Every layout is searched, including a second layout such as a transform's target.
    for (const SimLayout& l : a.layouts)
        for (const SimMember& e : l.members)
            if (e.disk == disk) return true;
    return false;
}

bool named(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// True when a member disk of a named array also serves an array that is
// not named.
bool shares_disks(const SimModel& m, const std::vector<std::string>& names) {
    // Only the first layout of each named array is compared, against every layout of each live,
    // unnamed array. Off-line arrays never count as sharing.
    for (const SimArray& a : m.arrays) {
        if (!named(names, a.name)) continue;
        for (const SimArray& other : m.arrays) {
            if (other.removed || named(names, other.name)) continue;
            for (const SimMember& e : a.layouts[0].members)
                if (member_of(other, e.disk)) return true;
        }
    }
    return false;
}

bool offline_allowed(SimModel* m, const std::vector<std::string>& arrays) {
    // An empty list is refused. A name given twice passes, because both lookups find the same live
    // array.
    if (arrays.empty()) return false;
    for (const std::string& name : arrays) {
        const SimArray* a = live_array(m, name);
        if (a == nullptr || a->lock_count > 0 || a->task) return false;
    }
    return !shares_disks(*m, arrays);
}

}  // namespace

int maintain_spare(SimModel* m, const std::string* array, const std::string& disk, bool add,
                   bool global, Events* events) {
    // Global spares skip both the array lookup and the size test, so array may be null then.
    if (!global) {
        const SimArray* a = array != nullptr ? live_array(m, *array) : nullptr;
        if (a == nullptr) return 0;
        const SimDisk* d = disk_named(m, disk);
        // Compares the disk's largest free extent with the largest first-layout member. For
        // example, a 900-sector extent against a 1000-sector member is refused. An unknown disk
        // skips this test and is refused by op_manage_spare, which also queues the event itself.
        if (add && d != nullptr && disk_space(*m, *d).largest_free_sectors < largest_member(*a))
            return 0;  // too small to take a member's place
    }
    return op_manage_spare(m, array, disk, add, global, events);
}

int maintain_remove_all_spares(SimModel* m, const std::string& array, Events* events) {
    SimArray* a = live_array(m, array);
    if (a == nullptr) return 0;
    // The spare list is copied before op_remove_all_spares clears it, so each removed disk can
    // still get its own event. An empty list returns 1 and queues nothing.
    const std::vector<int> spares = a->spares;
    const int number = a->number;
    if (op_remove_all_spares(m, array) != 1) return 0;
    for (int disk : spares) queue(m, events, kMsgSpareRemoved, "Spare disk removed", disk, number);
    return 1;
}

int maintain_cache(SimModel* m, const std::string& array, uint32_t cache_mode, Events* events) {
    return on_live_array(m, array, events, kMsgArrayCache, "Array cache settings changed",
                         [&] { return op_set_cache(m, array, cache_mode); });
}

int maintain_attribute(SimModel* m, const std::string& array, uint32_t word, Events* events) {
    SimArray* a = live_array(m, array);
    if (a == nullptr) return 0;
    const int number = a->number;
    const bool was_hidden = a->hidden, had_scan = a->scan;
    if (op_set_attribute(m, array, word) != 1) return 0;
    // The pointer is fetched again after the operation. Events follow only real changes: a word
    // that sets hide to its current value returns 1 and queues no event.
    a = live_array(m, array);
    if (a->hidden != was_hidden)
        queue(m, events, a->hidden ? kMsgArrayHidden : kMsgArrayUnhidden,
              a->hidden ? "Array hidden" : "Array unhidden", number);
    if (a->scan != had_scan)
        queue(m, events, kMsgArrayScan, a->scan ? "Array scan enabled" : "Array scan disabled",
              number);
    return 1;
}

int maintain_name(SimModel* m, const std::string& array, const std::string& name,
                  Events* events) {
    return on_live_array(m, array, events, kMsgArrayRenamed, "Array renamed",
                         [&] { return op_set_display_name(m, array, name); });
}

int maintain_check(SimModel* m, const std::string& array, bool bitmap, bool stop, int64_t now,
                   Events* events) {
    const SimArray* a = live_array(m, array);
    if (a == nullptr) return 0;
    // Only starting is restricted here. A stop goes straight to op_check, which refuses it unless
    // the running task has the matching CHECK type, and which also refuses a start while any task
    // runs.
    if (!stop && (a->layouts.size() != 1 || !is_redundant_level(a->layouts[0].raid_type) ||
                  !array_normal(*a)))
        return 0;
    const char* text = stop ? (bitmap ? "Bitmap check stopped" : "Consistency check stopped")
                            : (bitmap ? "Bitmap check started" : "Consistency check started");
    return on_live_array(m, array, events, stop ? kMsgTaskStopped : kMsgCheckStarted, text,
                         [&] { return op_check(m, array, bitmap, stop, now); });
}

int maintain_priority(SimModel* m, const std::string& array, int priority, Events* events) {
    return on_live_array(m, array, events, kMsgTaskPriority, "Task priority changed",
                         [&] { return op_set_priority(m, array, priority); });
}

int maintain_task(SimModel* m, const std::string& array, uint32_t code, int64_t now,
                  Events* events) {
    SimArray* a = live_array(m, array);
    if (a == nullptr || !a->task) return 0;
    // Removing a COPY task bypasses op_task_control. It clears every COPY task with the same
    // source and target, off-line arrays included. The event carries the pair's from and to
    // numbers instead of an array number.
    if (code == kTaskRemove && a->task->type == "COPY") {
        const int from = a->task->copy_from, to = a->task->copy_to;
        for (SimArray& other : m->arrays)
            if (other.task && other.task->type == "COPY" && other.task->copy_from == from &&
                other.task->copy_to == to)
                other.task.reset();
        queue(m, events, kMsgCopyUnlinked, "Array copy unlinked", from, to);
        return 1;
    }
    // Any code other than pause or resume picks the removal event, but op_task_control returns 0
    // for unknown codes, so nothing is queued for them.
    const uint16_t number = code == kTaskPause    ? kMsgTaskPaused
                            : code == kTaskResume ? kMsgTaskResumed
                                             : kMsgTaskStopped;
    const char* text = code == kTaskPause    ? "Background task paused"
                       : code == kTaskResume ? "Background task resumed"
                                        : "Background task removed";
    return on_live_array(m, array, events, number, text,
                         [&] { return op_task_control(m, array, code, now); });
}

int maintain_recover(SimModel* m, const std::string& array, Events* events) {
    SimArray* a = live_array(m, array);
    if (a == nullptr) return 0;
    bool offline = a->state == "OFFLINE";
    // The array counts as off-line when the array itself or any one of its layouts is OFFLINE;
    // otherwise nothing changes and 0 is returned.
    for (const SimLayout& l : a->layouts) offline = offline || l.state == "OFFLINE";
    if (!offline) return 0;
    bool failed = false;
    for (const SimLayout& l : a->layouts)
        for (const SimMember& e : l.members)
            failed = failed || e.error == "Fail" || find_disk(*m, e.disk) == nullptr;
    a->state = failed ? "DEGRADED" : "NORMAL";
    // Clearing the layout states lets the new array state apply to every layout, as array_normal
    // reads them.
    for (SimLayout& l : a->layouts) l.state.clear();
    queue(m, events, kMsgArrayRecovered, "Array forced on-line", a->number);
    return 1;
}

int maintain_offline(SimModel* m, const std::vector<std::string>& arrays, Events* events) {
    // All checks run before any array changes, so a refused list leaves every array live.
    if (!offline_allowed(m, arrays)) return 0;
    for (const std::string& name : arrays) {
        SimArray* a = live_array(m, name);
        if (a == nullptr) continue;  // named twice
        a->removed = true;
        queue(m, events, kMsgArrayRemoved, "Array taken off-line", a->number);
    }
    return 1;
}

int maintain_rescan(SimModel* m, Events* events) {
    // reveal_split_arrays runs before any arrays return. The rescan always succeeds and queues its
    // completion event last, after one returned-array event per array brought back.
    reveal_split_arrays(m);
    for (SimArray& a : m->arrays) {
        if (!a.removed) continue;
        a.removed = false;
        queue(m, events, kMsgArrayReturned, "Array brought back on-line", a.number);
    }
    queue(m, events, kMsgRescanDone, "Rescan completed", 0);
    return 1;
}

int maintain_disk(SimModel* m, const std::string& disk, int op, Events* events) {
    SimDisk* d = disk_named(m, disk);
    if (d == nullptr) return 0;
    // Blink phases are kept on the disk here and never reach op_disk_setting. Only the latest
    // phase is stored, while blink_count counts every blink request.
    if (op == kDiskBlinkSecond || op == kDiskBlinkFirst) {
        d->blink_phase = op;
        ++d->blink_count;
        return 1;
    }
    const int number = d->number;
    const int result = op_disk_setting(m, disk, op);
    // The event carries the disk number and the op code that was applied.
    if (result == 1) queue(m, events, kMsgDiskSettings, "Disk settings changed", number, op);
    return result;
}

std::string statistics_text(const SimModel& m, int64_t now) {
    std::string text;
    char line[256];
    // One line per controller; snprintf into the 256-byte buffer truncates a very long model
    // string.
    for (const SimController& c : m.controllers) {
        snprintf(line, sizeof line, "Controller %d (%s) statistics\n", c.number, c.model.c_str());
        text += line;
    }
    int tasks = 0, hidden = 0, removed = 0;
    // The task and hidden counts include off-line arrays. Only the array total leaves them out:
    // for example, 3 arrays with 1 removed prints "Arrays: 2 (0 hidden, 1 off-line)".
    for (const SimArray& a : m.arrays) {
        tasks += a.task ? 1 : 0;
        hidden += a.hidden ? 1 : 0;
        removed += a.removed ? 1 : 0;
    }
    snprintf(line, sizeof line,
             "  Disks: %zu\n  Arrays: %zu (%d hidden, %d off-line)\n  Running tasks: %d\n"
             "  Time: %" PRId64 "\n",
             m.disks.size(), m.arrays.size() - static_cast<size_t>(removed), hidden, removed,
             tasks, now);
    return text + line;
}

}  // namespace qzsim
