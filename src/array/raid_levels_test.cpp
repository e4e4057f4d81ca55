/*
 * Unit tests for the shared level helpers. They cover name-slot bounds and truncation, the OS size
 * clamp around its limit, the zero sub-member guard in both set_layout_for and the divisibility
 * rule, and the pair of minimum checks that depend on whether a distributed spare was given.
 * Table-driven cases feed fixed LevelFacts straight into first_broken_rule.
 */
#include "array/raid_levels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/capture_output.h"
#include "model/config_parser.h"

namespace {

TEST(RaidLevels, NameSlotsAreBounded) {
    DiskNameSlots table;
    // Filling with '#' makes any byte the call did not write detectable.
    memset(&table, '#', sizeof table);
    const std::string long_name(100, 'a');
    EXPECT_EQ(fill_name_slot(table.slots, kDiskNameSlotCount, 0, long_name.c_str()), 1);
    // A 100-character name keeps 79 characters plus the terminating NUL.
    EXPECT_EQ(std::string(table.slots[0]), std::string(kNameSlotWidth - 1, 'a'));
    EXPECT_EQ(table.slots[1][0], '#');  // the next slot is untouched

    EXPECT_EQ(fill_name_slot(table.slots, kDiskNameSlotCount, 255, "LAST"), 1);
    EXPECT_STREQ(table.slots[255], "LAST");
    EXPECT_EQ(fill_name_slot(table.slots, kDiskNameSlotCount, 1, nullptr), 1);
    EXPECT_STREQ(table.slots[1], "");

    SpareNameSlots spares;
    memset(&spares, '#', sizeof spares);
    // An index equal to the slot count is out of range, as is -1 below; the loop then shows that
    // no slot was touched.
    EXPECT_EQ(fill_name_slot(spares.slots, kSpareNameSlotCount, kSpareNameSlotCount, "X"), 0);
    EXPECT_EQ(fill_name_slot(spares.slots, kSpareNameSlotCount, -1, "X"), 0);
    for (int i = 0; i < kSpareNameSlotCount; ++i) EXPECT_EQ(spares.slots[i][0], '#');
}

TEST(RaidLevels, ClampToOsLimit) {
    // os_size_limit_mb is a global; it is saved and restored so that other tests see the value
    // they expect.
    const uint32_t saved = os_size_limit_mb;
    os_size_limit_mb = 2097119;
    const struct {
        uint64_t size, result;
        const char* output;
    } cases[] = {
        {0, 0, ""},
        {2097119, 2097119, ""},
        {2097120, 2097119, "OS limitation, adjusting size down to 2097119MB\n"},
        {UINT64_MAX, 2097119, "OS limitation, adjusting size down to 2097119MB\n"},
    };
    for (const auto& c : cases) {
        CaptureOutput capture;
        uint64_t size = c.size;
        clamp_to_os_limit(size);
        EXPECT_EQ(size, c.result);
        EXPECT_EQ(capture.text(), c.output);
    }
    os_size_limit_mb = saved;
}

// A sub-member count of 0 divides nothing: the layout is empty and the
// multiple rule counts as broken instead of trapping.
TEST(RaidLevels, ZeroSubMemberNeverDivides) {
    uint32_t sets = 7, per_set = 7;
    set_layout_for(SetLayout::kSubMemberSets, 6, 0, &sets, &per_set);
    EXPECT_EQ(sets, 0u);
    EXPECT_EQ(per_set, 0u);

    const LevelRule rules[] = {{LevelCheck::kNotMultipleOfSub, 0, "not a multiple\n"}};
    // Facts in field order: 6 disks, and 0 for the sub-member and everything else.
    const LevelFacts facts = {6, 0, 0, 0, 0, 0};
    EXPECT_STREQ(first_broken_rule(rules, 1, facts), "not a multiple\n");
}

// The check that only other commands' rule lists use: a minimum that holds
// only without the distributed spare.
TEST(RaidLevels, MinimumWithoutDistributedSpare) {
    const LevelRule rules[] = {
        {LevelCheck::kDSpareFewerThan, 6, "six with d-spare\n"},
        {LevelCheck::kNoDSpareFewerThan, 4, "four without\n"},
    };
    const struct {
        uint32_t disks;
        int d_spare;
        const char* message;
    } cases[] = {{3, 0, "four without\n"}, {4, 0, nullptr}, {5, 1, "six with d-spare\n"}, {6, 1, nullptr}};
    for (const auto& c : cases) {
        const LevelFacts facts = {c.disks, 0, 0, c.d_spare, 0, 0};
        const char* message = first_broken_rule(rules, 2, facts);
        if (c.message == nullptr) {
            EXPECT_EQ(message, nullptr) << c.disks;
        } else {
            EXPECT_STREQ(message, c.message) << c.disks;
        }
    }
}

}  // namespace
