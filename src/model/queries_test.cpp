/*
 * Exercises the snapshot queries against snapshots built by hand. The fixture gives each test a
 * fresh value-initialized snapshot on the heap. Its helpers append a disk or an array at the
 * current count and return a reference, so a test can set further fields afterwards. Many cases
 * write records past a count, or set a count past its table, to show that walks stop at the
 * counted and clamped range.
 */
#include "model/queries.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/capture_output.h"

namespace {

class Queries : public ::testing::Test {
protected:
    void SetUp() override { s = std::make_unique<ConfigSnapshot>(); }

    // The default type "Disk" is what find_disk_index_checked accepts. Passing "Core" makes a slot
    // that every disk query skips.
    DiskRecord& add_disk(int number, const char* type = "Disk") {
        DiskRecord& d = s->disks[s->disk_count++];
        d.number = number;
        strcpy(d.type, type);
        return d;
    }

    // Sets one layout with id 0x1000 + number, state NORMAL and task NOT_ACTIVE. Tests then change
    // one field at a time from this baseline.
    ArrayLayout& add_array(int number, const char* raid_type = "RAID5") {
        ArrayRecord& a = s->arrays[s->array_count++];
        a.layout_count = 1;
        ArrayLayout& l = a.layouts[0];
        l.number = number;
        l.id = 0x1000 + number;
        strcpy(l.raid_type, raid_type);
        strcpy(l.state, "NORMAL");
        strcpy(l.task_type, "NOT_ACTIVE");
        return l;
    }

    // Writes the element slot only; the grid dimensions stay as set, so the slot counts only when
    // it lies within first_count x second_count.
    static void add_member(ArrayLayout& l, int slot, int disk_number, const char* error = "") {
        l.elements[slot].disk_number = disk_number;
        strcpy(l.elements[slot].error, error);
    }

    std::unique_ptr<ConfigSnapshot> s;
};

// Counted slots are 0 Core 7, 1 disk 3, 2 disk 7 and 3 disk 3. Disk 3 gives 1, the first twin.
// Disk 7 gives 2 because the Core slot is skipped. Disks 9 and 8 lie past the count, and no
// counted slot holds 0.
TEST_F(Queries, FindDiskIndexWalksCountedNonCoreSlots) {
    EXPECT_EQ(find_disk_index(s.get(), 0), -1);  // no disks at all
    add_disk(7, "Core");
    add_disk(3);
    add_disk(7);
    add_disk(3);  // a twin: the first slot wins
    s->disks[4].number = 9;  // beyond disk_count
    s->disks[5].number = 8;
    strcpy(s->disks[5].type, "Core");
    const struct {
        int number;
        int index;
    } cases[] = {{3, 1}, {7, 2}, {9, -1}, {8, -1}, {0, -1}};
    for (const auto& c : cases) EXPECT_EQ(find_disk_index(s.get(), c.number), c.index) << c.number;
}

// The one-pass index finds what the scan finds, for every number and
// every kind of slot: twins, Core slots, slots beyond the count, numbers
// outside the index's range.
TEST_F(Queries, DiskSlotsFindWhatFindDiskIndexFinds) {
    add_disk(7, "Core");
    add_disk(3);
    add_disk(7);
    add_disk(3);
    add_disk(63);
    add_disk(64);
    add_disk(-2);
    add_disk(INT_MAX);
    add_disk(5, "Core");
    s->disks[s->disk_count].number = 9;  // beyond disk_count
    // The counts cover the real count, none, two (the Core slot and disk 3), a negative count read
    // as 0, and one past the table that clamps to kMaxDiskSlots and so also exposes slot 9 and the
    // untouched slots after it.
    for (int count : {s->disk_count, 0, 2, -1, kMaxDiskSlots + 5}) {
        s->disk_count = count;
        const DiskSlots slots(s.get());
        // Numbers 63 and 64 straddle the index's range of 0..63. Numbers outside it, down to
        // INT_MIN, take the scanning fall-back.
        for (int number : {-2, -1, 0, 3, 5, 7, 9, 63, 64, 65, INT_MAX, INT_MIN})
            EXPECT_EQ(slots.find(number), find_disk_index(s.get(), number)) << number << " of " << count;
    }
}

// A number carried only by a Core slot is missed by find_disk_index. Its global_spare flag is
// therefore ignored, spare_size_check fails silently, and the checked look-up reports it absent
// rather than uninitialized.
TEST_F(Queries, DiskOnlyACoreSlotCarriesIsFoundByNoQuery) {
    add_disk(5, "Core").global_spare = 1;
    ArrayLayout& l = add_array(1);
    l.first_count = 1;
    l.second_count = 1;
    add_member(l, 0, 5);
    EXPECT_EQ(find_disk_index(s.get(), 5), -1);
    EXPECT_EQ(is_global_spare(s.get(), 5), 0);
    const int disks[] = {5};
    EXPECT_EQ(spare_size_check(s.get(), disks, 1, 0), 0);
    CaptureOutput capture;
    EXPECT_EQ(find_disk_index_checked(s.get(), 5), -1);
    EXPECT_EQ(capture.text(), "disk 5 not present\n");
}

// "Legacy" and "Unknown" both fail the exact compare with "Disk" and share one message.
TEST_F(Queries, FindDiskIndexCheckedMessages) {
    add_disk(1, "Disk");
    add_disk(2, "Legacy");
    add_disk(3, "Unknown");
    const struct {
        int number;
        int index;
        const char* output;
    } cases[] = {
        {1, 0, ""},
        {2, -1, "Uninitialized disk or disk with Unknown status found, Disk 2\n"},
        {3, -1, "Uninitialized disk or disk with Unknown status found, Disk 3\n"},
        {4, -1, "disk 4 not present\n"},
    };
    for (const auto& c : cases) {
        CaptureOutput capture;
        EXPECT_EQ(find_disk_index_checked(s.get(), c.number), c.index) << c.number;
        EXPECT_EQ(capture.text(), c.output) << c.number;
    }
}

// Array 2 has a second layout numbered 6 with id 0x77, and neither is searched. The twin 4 at
// index 2 loses to index 0 for the index, yet its own id still maps to number 4. Slot 3 lies past
// array_count.
TEST_F(Queries, ArraysAreFoundByLayoutZero) {
    EXPECT_EQ(find_array_index(s.get(), 1), -1);
    add_array(4);
    ArrayLayout& second = add_array(2);
    s->arrays[1].layout_count = 2;
    s->arrays[1].layouts[1].number = 6;  // a destination layout's number is not the array's
    s->arrays[1].layouts[1].id = 0x77;
    add_array(4).id = 0x55;  // a twin: the first array wins
    s->arrays[3].layouts[0].number = 9;  // beyond array_count
    EXPECT_EQ(find_array_index(s.get(), 4), 0);
    EXPECT_EQ(find_array_index(s.get(), 2), 1);
    EXPECT_EQ(find_array_index(s.get(), 6), -1);
    EXPECT_EQ(find_array_index(s.get(), 9), -1);
    EXPECT_EQ(array_number_by_id(s.get(), second.id), 2);
    EXPECT_EQ(array_number_by_id(s.get(), 0x55), 4);
    EXPECT_EQ(array_number_by_id(s.get(), 0x77), -1);
    EXPECT_EQ(array_number_by_id(s.get(), 0xdead), -1);
}

// The source grid of 1 x 2 reaches slots 0 and 1 only, so disk 12 is no member, and a spare_count
// of 1 hides disk 21. The destination layout counts only while layout_count is 2. Its "Failed" is
// not exactly "Fail", so disk 13 is a member but not failed.
TEST_F(Queries, MembersAndSparesOfEveryLayout) {
    ArrayLayout& src = add_array(1);
    src.first_count = 1;
    src.second_count = 2;
    add_member(src, 0, 10);
    add_member(src, 1, 11, "Fail");
    add_member(src, 2, 12);  // beyond first_count x second_count
    src.spare_count = 1;
    src.spares[0].disk_number = 20;
    src.spares[1].disk_number = 21;  // beyond spare_count
    s->arrays[0].layout_count = 2;
    ArrayLayout& dst = s->arrays[0].layouts[1];
    dst.first_count = 1;
    dst.second_count = 1;
    add_member(dst, 0, 13, "Failed");
    dst.spare_count = 1;
    dst.spares[0].disk_number = 22;

    const struct {
        int disk;
        int member;
        int failed;
        int spare;
    } cases[] = {
        {10, 1, 0, 0}, {11, 1, 1, 0}, {12, 0, 0, 0}, {13, 1, 0, 0},
        {20, 0, 0, 1}, {21, 0, 0, 0}, {22, 0, 0, 1}, {99, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_member(s.get(), 1, c.disk), c.member) << c.disk;
        EXPECT_EQ(is_failed_member(s.get(), 1, c.disk), c.failed) << c.disk;
        EXPECT_EQ(is_dedicated_spare(s.get(), 1, c.disk), c.spare) << c.disk;
        // No array 2: every predicate says no.
        EXPECT_EQ(is_member(s.get(), 2, c.disk), 0);
        EXPECT_EQ(is_dedicated_spare(s.get(), 2, c.disk), 0);
    }

    // Only the first layout_count layouts count; with none, nothing does.
    s->arrays[0].layout_count = 1;
    EXPECT_EQ(is_member(s.get(), 1, 13), 0);
    EXPECT_EQ(is_dedicated_spare(s.get(), 1, 22), 0);
    s->arrays[0].layout_count = 0;
    EXPECT_EQ(is_member(s.get(), 1, 10), 0);
    EXPECT_EQ(is_dedicated_spare(s.get(), 1, 20), 0);
}

// 8 x 8 and INT_MAX x INT_MAX both reach the cap of 32. INT_MIN x -1 gives 0 because a
// non-positive dimension is tested before any product.
TEST_F(Queries, ElementCountStaysWithinTheTable) {
    const struct {
        int first;
        int second;
        int count;
    } cases[] = {
        {2, 3, 6},  {4, 8, 32}, {8, 8, 32},       {0, 5, 0},  {-1, 5, 0},
        {5, -1, 0}, {-2, -3, 0}, {INT_MAX, INT_MAX, 32}, {INT_MIN, -1, 0},
    };
    ArrayLayout l{};
    for (const auto& c : cases) {
        l.first_count = c.first;
        l.second_count = c.second;
        EXPECT_EQ(layout_element_count(&l), c.count) << c.first << " x " << c.second;
    }
}

// A 100 x 100 grid is cut to kMaxElements, yet its last slot is still read. A spare_count of 1000
// is cut to the spare table, where disk 30 is absent.
TEST_F(Queries, OversizedGridSeesOnlyTheTablesElements) {
    ArrayLayout& l = add_array(1);
    l.first_count = 100;
    l.second_count = 100;
    add_member(l, kMaxElements - 1, 31);
    s->arrays[0].layouts[0].spare_count = 1000;
    EXPECT_EQ(is_member(s.get(), 1, 31), 1);
    EXPECT_EQ(is_member(s.get(), 1, 30), 0);
    EXPECT_EQ(is_dedicated_spare(s.get(), 1, 30), 0);
}

TEST_F(Queries, GlobalSpare) {
    add_disk(1).global_spare = 1;
    add_disk(2).global_spare = 0;
    EXPECT_EQ(is_global_spare(s.get(), 1), 1);
    EXPECT_EQ(is_global_spare(s.get(), 2), 0);
    EXPECT_EQ(is_global_spare(s.get(), 3), 0);
}

// Only the exact text "NOT_ACTIVE" is inactive, so empty and lower-case tasks are active;
// "CHECK_BITMAP" is not a "CHECK".
TEST_F(Queries, TaskPredicates) {
    const struct {
        const char* task;
        int active;
        int check;
        int bitmap;
    } cases[] = {
        {"NOT_ACTIVE", 0, 0, 0}, {"", 1, 0, 0},        {"CHECK", 1, 1, 0},
        {"CHECK_BITMAP", 1, 0, 1}, {"TRANSFORM", 1, 0, 0}, {"not_active", 1, 0, 0},
    };
    ArrayLayout& l = add_array(3);
    for (const auto& c : cases) {
        strcpy(l.task_type, c.task);
        EXPECT_EQ(task_active(s.get(), 3), c.active) << c.task;
        EXPECT_EQ(task_is_check(s.get(), 3), c.check) << c.task;
        EXPECT_EQ(task_is_check_bitmap(s.get(), 3), c.bitmap) << c.task;
    }
    // Only layout 0 tells.
    strcpy(l.task_type, "NOT_ACTIVE");
    strcpy(s->arrays[0].layouts[1].task_type, "CHECK");
    s->arrays[0].layout_count = 2;
    EXPECT_EQ(task_active(s.get(), 3), 0);
    // Number 4 names no array, so it is never active.
    EXPECT_EQ(task_active(s.get(), 4), 0);
}

// Array 1 is RAID0 and hidden, with layout 0 NORMAL and layout 1 OFFLINE. Array 2 is RAID10N with
// only the scan bit and layout 0 OFFLINE.
TEST_F(Queries, StateAndAttributes) {
    ArrayLayout& l = add_array(1, "RAID0");
    l.attributes = kAttrHidden | kAttrScan;
    s->arrays[0].layout_count = 2;
    strcpy(s->arrays[0].layouts[1].state, "OFFLINE");
    add_array(2, "RAID10N").attributes = kAttrScan;
    strcpy(s->arrays[1].layouts[0].state, "OFFLINE");

    EXPECT_EQ(is_hidden(s.get(), 1), 1);
    EXPECT_EQ(is_hidden(s.get(), 2), 0);
    // Layout 1 off line and layout 0 normal: both at once.
    EXPECT_EQ(any_layout_offline(s.get(), 1), 1);
    EXPECT_EQ(is_normal(s.get(), 1), 1);
    EXPECT_EQ(any_layout_offline(s.get(), 2), 1);
    EXPECT_EQ(is_normal(s.get(), 2), 0);
    // A layout beyond layout_count does not count.
    s->arrays[0].layout_count = 1;
    EXPECT_EQ(any_layout_offline(s.get(), 1), 0);
    EXPECT_EQ(is_redundant(s.get(), 1), 0);
    EXPECT_EQ(is_redundant(s.get(), 2), 1);
    // Numbers 0 and 9 match no counted array, so every predicate says no.
    for (int number : {0, 9}) {
        EXPECT_EQ(is_hidden(s.get(), number), 0);
        EXPECT_EQ(any_layout_offline(s.get(), number), 0);
        EXPECT_EQ(is_normal(s.get(), number), 0);
        EXPECT_EQ(is_redundant(s.get(), number), 0);
    }
}

// RAID1 and RAID1N are redundant but neither parity nor striped mirror. Other case, a trailing
// blank, the empty text and null all fail the exact match.
TEST(QueryRaidTypes, RedundantAndParityOrStripedMirror) {
    const struct {
        const char* type;
        int redundant;
        int parity_or_striped_mirror;
    } cases[] = {
        {"RAID5", 1, 1},  {"RAID50", 1, 1}, {"RAID10", 1, 1}, {"RAID10N", 1, 1},
        {"RAID1N", 1, 0}, {"RAID1", 1, 0},  {"RAID0", 0, 0},  {"VOLUME", 0, 0},
        {"raid5", 0, 0},  {"RAID5 ", 0, 0}, {"", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_redundant_type(c.type), c.redundant) << c.type;
        EXPECT_EQ(is_parity_or_striped_mirror(c.type), c.parity_or_striped_mirror) << c.type;
    }
    EXPECT_EQ(is_redundant_type(nullptr), 0);
    EXPECT_EQ(is_parity_or_striped_mirror(nullptr), 0);
}

// Here x is size_mb x 1.048576. 953 gives 999.3 (MB) and 954 gives 1000.3 (1.0GB). 953674 gives
// just under 1000000, so it stays GB and prints as 1000.0. 2097152 gives about 2199023 (2.2TB).
// Both values with the top bit set print 0.0MB.
TEST(SizeTextFromMb, UnitsAndFloatDigits) {
    const struct {
        uint64_t mb;
        const char* text;
    } cases[] = {
        {0, "0.0MB"},
        {1ULL << 63, "0.0MB"},
        {UINT64_MAX, "0.0MB"},
        {1, "1.0MB"},
        {953, "999.3MB"},
        {954, "1.0GB"},
        {476837, "500.0GB"},
        {953674, "1000.0GB"},  // x just below 1000000: still GB
        {953675, "1.0TB"},
        {2097152, "2.2TB"},
    };
    for (const auto& c : cases) {
        char text[kSizeTextRoom];
        size_text_from_mb(c.mb, text);
        EXPECT_STREQ(text, c.text) << c.mb;
    }
    // The largest value that has a size stays within the room.
    char text[kSizeTextRoom];
    // The largest size with the top bit clear must still end in "TB", showing its text is not cut
    // by the 32-byte room.
    size_text_from_mb((1ULL << 63) - 1, text);
    EXPECT_EQ(std::string(text).substr(strlen(text) - 2), "TB");
}

// A count of -1 passes like 0 even though the list holds disk 5, because no disk is looked at.
TEST_F(Queries, SpareSizeCheck) {
    // 195313 sectors are 100000256 bytes: exactly 100 whole millions.
    add_disk(4).free_sectors = 195313;
    add_disk(5).free_sectors = 195312;  // 99 whole millions
    add_disk(6).free_sectors = 1ULL << 55;  // 2^64 bytes: must not wrap to 0
    const struct {
        const char* name;
        std::vector<int> disks;
        int count;
        uint64_t minimum;
        int result;
        const char* output;
    } cases[] = {
        {"no disks", {}, 0, 100, 1, ""},
        {"negative count", {5}, -1, 100, 1, ""},
        {"exactly the minimum passes", {4}, 1, 100, 1, ""},
        {"one below", {4, 5}, 2, 100, 0,
         "Spare disk 5 is not large enough (Minimum size of 104.9MB required)\n"},
        {"first failing disk stops the check", {5, 99}, 2, 100, 0,
         "Spare disk 5 is not large enough (Minimum size of 104.9MB required)\n"},
        {"missing disk fails silently", {4, 99, 5}, 3, 100, 0, ""},
        {"huge free space", {6}, 1, 1000000000, 1, ""},
    };
    // In "missing disk fails silently", disk 4 passes and disk 99 stops the walk before disk 5, so
    // nothing is printed. In "first failing disk", disk 5 fails before 99 is looked up.
    for (const auto& c : cases) {
        CaptureOutput capture;
        EXPECT_EQ(spare_size_check(s.get(), c.disks.data(), c.count, c.minimum), c.result) << c.name;
        EXPECT_EQ(capture.text(), c.output) << c.name;
    }
}

}  // namespace
