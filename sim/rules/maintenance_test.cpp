/*
 * Exercises the maintenance requests and the rebuild rules on the first group of the default
 * scenario, loaded afresh for each test at a fixed clock. Refusals are checked by comparing the
 * saved JSON of the model before and after, together with an empty event list. Successful requests
 * are checked through model fields, the rendered configuration and the message numbers of queued
 * events.
 */
#include "sim/rules/maintenance.h"

#include <gtest/gtest.h>

#include <functional>

#include "sim/state/default_scenario.h"
#include "sim/model/model.h"
#include "sim/rules/rebuild.h"

namespace {

using qzsim::Events;
using qzsim::Json;
using qzsim::SimModel;

// A fixed clock keeps task start times and completion points repeatable.
constexpr int64_t kNow = 1700000000;

// The built-in default: RAID1 LD1 on disks 1 and 2, RAID5 LD2 on 3, 4, 5
// with a running CHECK and dedicated spare 6, hidden RAID0 LD3 on 3 and 4,
// global spare 7 (SAS, 300 GB), disk 8 not initialised.
SimModel default_model() {
    SimModel m;
    bool normalised = false;
    // load_model reports success with an empty string; the normalised flag is not inspected.
    EXPECT_EQ(qzsim::load_model(qzsim::default_scenario()["groups"][0], kNow, &m, &normalised), "");
    return m;
}

// Serialising the whole group lets one equality test cover every field that save_model writes.
Json saved(const SimModel& m) {
    Json group = Json::object();
    qzsim::save_model(m, &group);
    return group;
}

struct Refusal {
    const char* what;
    std::function<void(SimModel*)> prepare;  // may be empty
    std::function<int(SimModel*, Events*)> request;
};

// A controller refuses these; the model stays as it was and no event is queued.
TEST(Maintenance, RefusalsChangeNothing) {
    // Each case is one request the controller must refuse, sometimes after a preparation step. The
    // third case passes no array name, so maintain_spare refuses it at the array lookup.
    const Refusal cases[] = {
        {"check on a degraded array",
         [](SimModel* m) { qzsim::find_array(*m, 1)->state = "DEGRADED"; },
         [](SimModel* m, Events* e) { return qzsim::maintain_check(m, "LD1", false, false, kNow, e); }},
        {"check on a stripe",
         nullptr, [](SimModel* m, Events* e) { return qzsim::maintain_check(m, "LD3", false, false, kNow, e); }},
        {"dedicated spare smaller than a member",
         nullptr, [](SimModel* m, Events* e) { return qzsim::maintain_spare(m, nullptr, "D7", true, false, e); }},
        {"disk too small for the RAID1's members",
         [](SimModel* m) {
             // Index 6 is disk 7. It becomes a plain 1000-sector disk so that it can be offered as
             // a dedicated spare for LD1.
             m->disks[6].global_spare = false;
             m->disks[6].size_sectors = 1000;
         },
         [](SimModel* m, Events* e) {
             std::string a = "LD1";
             return qzsim::maintain_spare(m, &a, "D7", true, false, e);
         }},
        {"recover of an on-line array",
         nullptr, [](SimModel* m, Events* e) { return qzsim::maintain_recover(m, "LD1", e); }},
        {"off-line while a task runs",
         nullptr, [](SimModel* m, Events* e) { return qzsim::maintain_offline(m, {"LD2"}, e); }},
        {"off-line of an array sharing disks with another",
         [](SimModel* m) { qzsim::find_array(*m, 2)->task.reset(); },
         [](SimModel* m, Events* e) { return qzsim::maintain_offline(m, {"LD3"}, e); }},
        {"off-line of an unknown array",
         nullptr, [](SimModel* m, Events* e) { return qzsim::maintain_offline(m, {"LD1", "LD9"}, e); }},
        {"task control without a task",
         nullptr, [](SimModel* m, Events* e) { return qzsim::maintain_task(m, "LD1", kTaskPause, kNow, e); }},
        {"setting of an unknown disk",
         nullptr, [](SimModel* m, Events* e) { return qzsim::maintain_disk(m, "D99", kDiskWriteCacheOn, e); }},
    };
    for (const Refusal& c : cases) {
        // A fresh model per case keeps one case's preparation from leaking into the next.
        SimModel m = default_model();
        if (c.prepare) c.prepare(&m);
        const Json before = saved(m);
        Events events;
        EXPECT_EQ(c.request(&m, &events), 0) << c.what;
        EXPECT_EQ(saved(m), before) << c.what;
        EXPECT_TRUE(events.empty()) << c.what;
    }
}

TEST(Maintenance, OfflineArraysLeaveTheConfigurationUntilARescan) {
    SimModel m = default_model();
    Events events;
    ASSERT_EQ(qzsim::maintain_offline(&m, {"LD1"}, &events), 1);
    // The trailing space keeps the search from matching a longer name such as LD1_2.
    EXPECT_EQ(qzsim::render_config(m, nullptr, kNow).find("NM: LD1 "), std::string::npos);
    // Unknown to every other request while off-line.
    EXPECT_EQ(qzsim::maintain_cache(&m, "LD1", 0, &events), 0);
    ASSERT_EQ(qzsim::maintain_rescan(&m, &events), 1);
    EXPECT_NE(qzsim::render_config(m, nullptr, kNow).find("NM: LD1 "), std::string::npos);
    // Three events are expected: off-line, returned and rescan completed. The refused cache call
    // added nothing, and the first two events are checked by message number.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_NE(events[0].find("msg(1082)"), std::string::npos);
    EXPECT_NE(events[1].find("msg(1083)"), std::string::npos);
}

TEST(Maintenance, RecoverBringsAnOfflineArrayBackDegradedWhileAMemberHasFailed) {
    SimModel m = default_model();
    Events events;
    // The pointer stays usable because maintain_recover neither inserts nor erases arrays.
    qzsim::SimArray* a = qzsim::find_array(m, 1);
    a->state = "OFFLINE";
    a->layouts[0].members[1].error = "Fail";
    ASSERT_EQ(qzsim::maintain_recover(&m, "LD1", &events), 1);
    EXPECT_EQ(a->state, "DEGRADED");
    a->state = "OFFLINE";
    a->layouts[0].members[1].error.clear();
    ASSERT_EQ(qzsim::maintain_recover(&m, "LD1", &events), 1);
    EXPECT_EQ(a->state, "NORMAL");
}

TEST(Maintenance, UnlinkEndsTheCopyOnBothArraysOfThePair) {
    SimModel m = default_model();
    Events events;
    // Both arrays carry the same 1-to-3 COPY pair, so removing it through LD1 must clear LD3's
    // task as well.
    for (int n : {1, 3}) {
        qzsim::SimTask t;
        t.type = "COPY";
        t.copy_from = 1;
        t.copy_to = 3;
        qzsim::find_array(m, n)->task = t;
    }
    ASSERT_EQ(qzsim::maintain_task(&m, "LD1", kTaskRemove, kNow, &events), 1);
    EXPECT_FALSE(qzsim::find_array(m, 1)->task);
    EXPECT_FALSE(qzsim::find_array(m, 3)->task);
}

TEST(Maintenance, BlinkPhasesAreRecordedPerDiskWithoutEvents) {
    SimModel m = default_model();
    Events events;
    // Only the last phase is kept, but every call adds to the count.
    for (int op : {kDiskBlinkFirst, kDiskBlinkSecond, kDiskBlinkFirst}) ASSERT_EQ(qzsim::maintain_disk(&m, "D2", op, &events), 1);
    EXPECT_EQ(m.disks[1].blink_phase, kDiskBlinkFirst);
    EXPECT_EQ(m.disks[1].blink_count, 3);
    EXPECT_TRUE(events.empty());
}

// A failed member is rebuilt onto the array's dedicated spare before any
// global spare; a check in progress gives way; the end makes the spare a
// plain member and the array NORMAL.
TEST(Rebuild, FailedMemberIsRebuiltOntoTheDedicatedSpareFirst) {
    SimModel m = default_model();
    Events events;
    // The second member of the RAID5 fails while its CHECK task is still running.
    qzsim::find_array(m, 2)->layouts[0].members[1].error = "Fail";
    ASSERT_TRUE(qzsim::start_rebuilds(&m, kNow, &events));
    const qzsim::SimArray* a = qzsim::find_array(m, 2);
    ASSERT_TRUE(a->task);
    EXPECT_EQ(a->task->type, "REBUILD");
    EXPECT_EQ(a->layouts[0].members[1].disk, 6);
    EXPECT_TRUE(a->spares.empty());
    EXPECT_TRUE(m.disks[6].global_spare);  // the global spare was not needed
    EXPECT_EQ(a->state, "DEGRADED");
    EXPECT_FALSE(qzsim::start_rebuilds(&m, kNow, &events));  // one rebuild at a time

    // Advancing one second past start plus duration lets the rebuild finish within a single step.
    ASSERT_TRUE(qzsim::advance_tasks(&m, kNow + static_cast<int64_t>(a->task->duration) + 1, &events));
    EXPECT_FALSE(a->task);
    EXPECT_EQ(a->state, "NORMAL");
}

TEST(Rebuild, GlobalSpareTakesOverWhenNoDedicatedSpareFits) {
    SimModel m = default_model();
    Events events;
    // LD1 has no dedicated spare, so global spare 7 (index 6) takes the failed member's place and
    // stops being a global spare.
    qzsim::find_array(m, 1)->layouts[0].members[0].error = "Fail";
    ASSERT_TRUE(qzsim::start_rebuilds(&m, kNow, &events));
    EXPECT_EQ(qzsim::find_array(m, 1)->layouts[0].members[0].disk, 7);
    EXPECT_FALSE(m.disks[6].global_spare);
}

TEST(Rebuild, NothingStartsWithoutRedundancyOrSpare) {
    SimModel m = default_model();
    Events events;
    qzsim::SimArray* raid5 = qzsim::find_array(m, 2);
    raid5->layouts[0].members[0].error = "Fail";
    raid5->layouts[0].members[1].error = "Fail";  // two of a parity set: the data is lost
    qzsim::find_array(m, 3)->layouts[0].members[0].error = "Fail";  // a stripe
    // Neither the doubly failed parity set nor the stripe can be rebuilt, so no rebuild starts and
    // no event is queued.
    EXPECT_FALSE(qzsim::start_rebuilds(&m, kNow, &events));
    EXPECT_TRUE(events.empty());
}

}  // namespace
