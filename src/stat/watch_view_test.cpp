/*
 * Checks watch_sample against one hand-built group. The fixture fills a snapshot with three disks
 * and two array layouts. The tests check the members' states and flags, the paused task, the
 * --array selection, and that controller escape bytes reach the sample as '?'.
 */
#include "stat/watch_view.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void put_disk(ConfigSnapshot* s, int number, const char* state) {
    // Appends at disk_count and increments it; the id 0x5000 plus the number matches the ids the
    // fixture gives its elements.
    DiskRecord& d = s->disks[s->disk_count++];
    strcpy(d.type, "Disk");
    strcpy(d.state, state);
    d.number = number;
    d.id = 0x5000 + static_cast<uint64_t>(number);
}

// Value-initialised, so every field not set here is zero; the default error is empty.
ElementRecord element(int disk, uint64_t id, const char* error = "") {
    ElementRecord e{};
    e.disk_number = disk;
    e.disk_id = id;
    strcpy(e.error, error);
    return e;
}

// One group: disks 1 (NORMAL), 2 (FAILED), 3 (SMART_Error); array 1
// RAID5 over a normal, a failed, a failed-marked and a missing member,
// with a paused REBUILD; array 2 without a task.
StatState fixture(const char* state_text) {
    StatState state;
    state.all_read = true;
    GroupState group;
    group.group_id = 4;
    group.read = true;
    group.snapshot = new_snapshot();
    ConfigSnapshot* s = group.snapshot.get();
    put_disk(s, 1, "NORMAL");
    put_disk(s, 2, "FAILED");
    put_disk(s, 3, "SMART_Error");
    ArrayLayout& a = s->arrays[0].layouts[0];
    a.number = 1;
    strcpy(a.raid_type, "RAID5");
    // strncpy copies at most one byte less than the field, so even the escape test's state text
    // never reaches the field's last byte.
    strncpy(a.state, state_text, sizeof a.state - 1);
    // The test expects four members from these counts.
    a.first_count = 1;
    a.second_count = 4;
    a.elements[0] = element(1, 0x5001);
    a.elements[1] = element(2, 0x5002);
    a.elements[2] = element(3, 0x5003, "Fail");
    // Disk 9 with id 0: no disk is looked up, so this member is missing and failed.
    a.elements[3] = element(9, 0);
    strcpy(a.task_type, "REBUILD");
    strcpy(a.task_state, "PAUSED");
    a.task_percent = 12.5f;
    ArrayLayout& b = s->arrays[1].layouts[0];
    b.number = 2;
    // A task type of NOT_ACTIVE yields an array without a task.
    strcpy(b.task_type, "NOT_ACTIVE");
    s->array_count = 2;
    state.groups.push_back(std::move(group));
    return state;
}

TEST(WatchSample, MembersTasksAndSelection) {
    const WatchSample sample = watch_sample(fixture("DEGRADED"), {});
    ASSERT_TRUE(sample.read);
    ASSERT_EQ(sample.arrays.size(), 2u);
    const WatchArray& a = sample.arrays[0];
    EXPECT_EQ(a.group, 4);
    EXPECT_EQ(a.state, "DEGRADED");
    EXPECT_EQ(a.task, "REBUILD");
    EXPECT_TRUE(a.paused);
    EXPECT_FALSE(task_runs(a));
    EXPECT_EQ(a.percent, 12.5);
    // Disk 3 is failed through its element error, not through its state, and the sample holds its
    // state word as "SmartErr".
    const struct {
        int disk;
        const char* state;
        bool failed, missing;
    } members[] = {{1, "NORMAL", false, false},
                   {2, "FAILED", true, false},
                   {3, "SmartErr", true, false},
                   {9, "missing", true, true}};
    ASSERT_EQ(a.members.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.members[i].disk, members[i].disk);
        EXPECT_EQ(a.members[i].state, members[i].state);
        EXPECT_EQ(a.members[i].failed, members[i].failed);
        EXPECT_EQ(a.members[i].missing, members[i].missing);
    }
    EXPECT_TRUE(sample.arrays[1].task.empty());

    // Selecting array 2 leaves array 1 out.
    const WatchSample only_two = watch_sample(fixture("DEGRADED"), {2});
    ASSERT_EQ(only_two.arrays.size(), 1u);
    EXPECT_EQ(only_two.arrays[0].number, 2);
}

// A controller's text could move the cursor or clear the screen.
TEST(WatchSample, ControllerTextsArePrintable) {
    // The escape byte and the 0xff byte each become '?', while the printable bytes between them
    // stay.
    const WatchSample sample = watch_sample(fixture("\033[2J\xff"), {});
    EXPECT_EQ(sample.arrays[0].state, "?[2J?");
}

}  // namespace
