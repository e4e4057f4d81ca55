/*
 * Checks replace_disk on the default group with every spare taken away: a missing or working disk
 * is refused with no events and no change to the model, and a failed disk comes back blank with
 * its own serial number while its RAID1 array rebuilds onto it.
 */
#include "sim/qzsim/replace_disk.h"

#include <gtest/gtest.h>

#include "sim/state/default_scenario.h"
#include "sim/rules/rebuild.h"

namespace {

// A fixed clock, so the loaded tasks and the rebuild start at a known instant.
constexpr int64_t kNow = 1700000000;

// The default group without spares, so that a failed member waits.
qzsim::SimModel model_without_spares() {
    qzsim::SimModel m;
    bool normalised = false;
    EXPECT_EQ(qzsim::load_model(qzsim::default_scenario()["groups"][0], kNow, &m, &normalised), "");
    // Without global or dedicated spares, fail_disk can't start a rebuild by itself, which the
    // second test asserts through rebuild_due.
    for (qzsim::SimDisk& d : m.disks) d.global_spare = false;
    for (qzsim::SimArray& a : m.arrays) a.spares.clear();
    return m;
}

const qzsim::SimArray& array_of(const qzsim::SimModel& m, int number) {
    for (const qzsim::SimArray& a : m.arrays)
        if (a.number == number) return a;
    // The first array is returned after the failure so the test can go on; the model needs at
    // least one array for this.
    ADD_FAILURE() << "no array " << number;
    return m.arrays.front();
}

TEST(ReplaceDisk, RefusesADiskThatIsMissingOrWorks) {
    struct Case {
        const char* name;
        int disk;
        const char* why;
    } const cases[] = {
        {"no such disk", 42, "there is no disk 42"},
        {"a working disk", 2, "disk 2 has not failed"},
    };
    for (const Case& c : cases) {
        qzsim::SimModel m = model_without_spares();
        // A copy taken before the call; the == comparison below proves a refusal changes nothing.
        const qzsim::SimModel before = m;
        qzsim::Events events;
        EXPECT_EQ(qzsim::replace_disk(&m, c.disk, kNow, &events), c.why) << c.name;
        EXPECT_TRUE(events.empty()) << c.name;
        EXPECT_TRUE(m == before) << c.name;
    }
}

// Disk 1 of the RAID1 fails and waits; the new disk in its slot is blank,
// has its own serial number, and the array rebuilds onto it.
TEST(ReplaceDisk, TheArrayRebuildsOntoTheNewDisk) {
    qzsim::SimModel m = model_without_spares();
    qzsim::Events events;
    ASSERT_EQ(qzsim::fail_disk(&m, 1, &events), "");
    ASSERT_FALSE(qzsim::rebuild_due(m));
    const std::string old_serial = m.disks[0].serial;
    // Only the events of replace_disk are counted below.
    events.clear();
    ASSERT_EQ(qzsim::replace_disk(&m, 1, kNow, &events), "");
    EXPECT_EQ(m.disks[0].state, "NORMAL");
    EXPECT_NE(m.disks[0].serial, old_serial);
    const qzsim::SimArray& a = array_of(m, 1);
    ASSERT_TRUE(a.task.has_value());
    EXPECT_EQ(a.task->type, "REBUILD");
    int on_new_disk = 0;
    // Every member's error is cleared, and exactly one member sits on disk 1 again.
    for (const qzsim::SimMember& member : a.layouts[0].members) {
        EXPECT_EQ(member.error, "");
        on_new_disk += member.disk == 1;
    }
    EXPECT_EQ(on_new_disk, 1);
    // The test expects the rebuild to take the spare that replace_disk added to the array.
    EXPECT_TRUE(a.spares.empty());
    // The insertion comes first, then the rebuild start.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].find("Disk inserted"), std::string::npos);
    EXPECT_NE(events[1].find("Array rebuild started"), std::string::npos);
}

}  // namespace
