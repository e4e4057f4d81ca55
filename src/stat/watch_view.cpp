/*
 * Builds a WatchSample from one reading of the controller state. watch_sample walks each group
 * that was read, takes the first layout of each array whose number the selection allows, and turns
 * it into a WatchArray with its members and running task. Every text taken from the controller
 * passes through printable before it is stored. find_watch_array and find_watch_member find the
 * same array or member in another sample, so renderers can compare two samples.
 */
#include "stat/watch_view.h"

#include <algorithm>

#include "model/queries.h"
#include "stat/stat_words.h"

namespace {

// Texts from the controller reach the terminal: anything but printable
// ASCII becomes '?', so no byte of theirs can move the cursor or colour
// the screen, and every byte is one column.
std::string printable(std::string text) {
    // char may be signed: bytes from 0x80 up are then negative and caught by the first test, and
    // otherwise by the second, so every non-ASCII byte becomes '?' either way.
    for (char& c : text)
        if (c < 0x20 || c > 0x7e) c = '?';
    return text;
}

const DiskRecord* disk_by_number(const ConfigSnapshot& s, int number) {
    const int count = clamp_count(s.disk_count, kMaxDiskSlots);
    for (int i = 0; i < count; ++i)
        if (!is_core_slot(s.disks[i]) && s.disks[i].number == number) return &s.disks[i];
    return nullptr;
}

WatchMember member_of(const ConfigSnapshot& s, const ElementRecord& element) {
    WatchMember m;
    m.disk = element.disk_number;
    // A zero disk_id means no disk is looked up. The member is also missing when no non-core disk
    // has its number.
    const DiskRecord* disk = element.disk_id == 0 ? nullptr : disk_by_number(s, m.disk);
    m.missing = disk == nullptr;
    m.state = m.missing ? "missing" : printable(disk_state_word(*disk));
    // The short-circuit dereferences the disk only when it is not missing. An element error text
    // or a FAILED disk state also marks the member failed.
    m.failed = m.missing || element.error[0] != '\0' || field_is(disk->state, "FAILED");
    return m;
}

WatchArray array_of(int group, const ConfigSnapshot& s, const ArrayLayout& layout) {
    WatchArray a;
    a.group = group;
    a.number = layout.number;
    a.level = printable(field_text(layout.raid_type));
    a.state = printable(field_text(layout.state));
    const int elements = layout_element_count(&layout);
    for (int e = 0; e < elements; ++e) a.members.push_back(member_of(s, layout.elements[e]));
    // Without a running task, the task stays empty, paused stays false and percent stays 0.
    if (task_running(layout)) {
        a.task = printable(field_text(layout.task_type));
        a.paused = field_is(layout.task_state, "PAUSED") || field_is(layout.task_status, "PAUSED");
        a.percent = static_cast<double>(layout.task_percent);
    }
    return a;
}

bool selected(const ArraySelection& arrays, int number) {
    return arrays.empty() || std::find(arrays.begin(), arrays.end(), number) != arrays.end();
}

}  // namespace

WatchSample watch_sample(const StatState& state, const ArraySelection& arrays) {
    WatchSample sample;
    sample.read = state.all_read;
    sample.error = state.error;
    for (const GroupState& group : state.groups) {
        // Unread groups contribute no arrays; sample.read and error carry what the state says
        // about them.
        if (!group.read) continue;
        const ConfigSnapshot& s = *group.snapshot;
        const int count = clamp_count(s.array_count, kMaxArrays);
        for (int i = 0; i < count; ++i) {
            // Only layouts[0] of each array is taken. The --array selection matches this number in
            // every group.
            const ArrayLayout& layout = s.arrays[i].layouts[0];
            if (selected(arrays, layout.number))
                sample.arrays.push_back(array_of(group.group_id, s, layout));
        }
    }
    return sample;
}

const WatchArray* find_watch_array(const WatchSample& sample, const WatchArray& array) {
    for (const WatchArray& a : sample.arrays)
        if (a.group == array.group && a.number == array.number) return &a;
    return nullptr;
}

const WatchMember* find_watch_member(const WatchArray& array, int disk) {
    for (const WatchMember& m : array.members)
        if (m.disk == disk) return &m;
    return nullptr;
}
