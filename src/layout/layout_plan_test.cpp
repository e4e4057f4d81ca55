/*
 * Runs declarations through read_layout_text and plan_layout against a fixed controller, then
 * checks the step lines and the first problem. Each case gives the items of the "arrays" list, any
 * other top-level members, whether DATA runs a task and, optionally, DATA's state. file() wraps a
 * case into one layout text, and fixture() builds the current layout.
 */
#include "layout/layout_plan.h"

#include <gtest/gtest.h>

namespace {

// Eight disks of 100000 MB: SYS (RAID1 on 1 2, the system's), DATA (RAID5
// on 3 4 5, disk 6 its spare, CHECK running when `busy`), disk 7 a global
// spare, disk 8 not initialised.
CurrentLayout fixture(bool busy = false, const char* data_state = "NORMAL") {
    CurrentLayout now;
    for (int d = 1; d <= 8; ++d) {
        const bool in_array = d <= 5;
        // Disks 1 to 5 hold arrays and keep 40000 MB free of their 100000, while the others are
        // wholly free. Disk 8 alone is not initialised, and disk 7 alone is a global spare.
        now.disks.push_back({d, d != 8, 100000, in_array ? 40000u : 100000u, d == 7});
    }
    CurrentArray sys;
    sys.number = 1;
    sys.name = "SYS";
    sys.level = level_by_controller("RAID1");
    sys.raid_type = "RAID1";
    sys.disks = {1, 2};
    sys.sets = 1;
    sys.per_set = 2;
    sys.size_mb = 60000;
    sys.cache = "rw";
    sys.system = true;
    sys.state = "NORMAL";
    // DATA starts as a copy of SYS, so it keeps one set and cache rw, and its system flag must be
    // cleared.
    CurrentArray data = sys;
    data.number = 2;
    data.name = "DATA";
    data.level = level_by_controller("RAID5");
    data.raid_type = "RAID5";
    data.disks = {3, 4, 5};
    data.per_set = 3;
    data.size_mb = 120000;
    data.spares = {6};
    data.system = false;
    // An empty task means idle; "CHECK" makes DATA busy for the cases that pass busy.
    data.task = busy ? "CHECK" : "";
    data.state = data_state;
    now.arrays = {sys, data};
    return now;
}

// SYS and DATA as the fixture has them, so declaring them plans no step.
const char kSys[] = R"({"name": "SYS", "level": "raid1", "disks": [1, 2]})";
const char kData[] = R"({"name": "DATA", "level": "raid5", "disks": [3, 4, 5]})";

struct PlanCase {
    const char* what;
    std::string arrays;  // the "arrays" list's items
    std::string rest;    // more members of the file
    bool busy;
    std::vector<std::string> steps;
    std::string problem;  // the first problem; "" for none
    // Defaulted so that only the degraded case needs to name a state.
    const char* data_state = "NORMAL";
};

std::string file(const PlanCase& c) {
    // Appends rest after a comma only when it is not empty, e.g. {"arrays": [...], "prune": true}.
    return "{\"arrays\": [" + c.arrays + "]" + (c.rest.empty() ? "" : ", " + c.rest) + "}";
}

TEST(LayoutPlan, StepsInOrderOrTheReason) {
    // Both arrays as they are; most cases append more items after it.
    const std::string both = std::string(kSys) + ", " + kData;
    // Worked values: "create too large" finds 80000 MB for raid0 on disks 3 and 4, each with 40000
    // MB free. "eight arrays at most" has 2 current arrays and 7 creates, 9 in all. "create with
    // spare after freeing it" trims kData's closing brace to add "spares": [], which releases disk
    // 6 for NEW.
    const PlanCase cases[] = {
        {"as it is", both, "", false, {}, ""},
        {"unnamed arrays stay without prune", "", "", false, {}, ""},
        {"linear is volume", both + R"(, {"name": "J", "level": "linear", "disks": [6]})", R"("global_spares": [7])",
         false, {}, "array \"J\": disk 6 is a spare of array DATA"},
        {"create with spare after freeing it",
         both.substr(0, both.size() - 1) + R"(, "spares": []}, {"name": "NEW", "level": "raid1", "disks": [4, 5],
          "size_mb": 20000, "cache": "w", "spares": [6]})",
         "", false,
         {"remove spare disk 6 from array DATA", "create array NEW: raid1 on disks 4 5, 20000 MB, cache w, spares 6"},
         ""},
        {"create too large", both + R"(, {"name": "BIG", "level": "raid0", "disks": [3, 4], "size_mb": 90000})", "",
         false, {}, "array \"BIG\": the disks are too small: 80000 MB at most, 90000 MB declared; disk 3 is a member of array DATA"},
        {"above the host's limit",
         both + R"(, {"name": "BIG", "level": "raid0", "disks": [3, 4], "size_mb": 3000000})", "", false, {},
         "array \"BIG\": size_mb is above the operating system's limit of 2097119 MB"},
        {"level rule", both + R"(, {"name": "R5", "level": "raid5", "disks": [3, 4]})", "", false, {},
         "array \"R5\": must select at least 3 drives for a RAID5, qzadm -C -? for help"},
        {"disk not there", both + R"(, {"name": "X", "level": "volume", "disks": [9]})", "", false, {},
         "array \"X\": disk 9 is not present"},
        {"disk not initialised", both + R"(, {"name": "X", "level": "volume", "disks": [8]})", "", false, {},
         "array \"X\": disk 8 is not initialised"},
        {"global spare taken as member", both + R"(, {"name": "X", "level": "volume", "disks": [7]})", "", false, {},
         "array \"X\": disk 7 is a global spare"},
        {"global spare freed first", both + R"(, {"name": "X", "level": "volume", "disks": [7]})",
         R"("global_spares": [])", false,
         {"remove global spare disk 7", "create array X: volume on disks 7"}, ""},
        {"transform", std::string(kSys) + R"(, {"name": "DATA", "level": "raid5", "disks": [3, 4, 5, 8]})", "", false,
         {}, "array \"DATA\": disk 8 is not initialised"},
        {"transform allowed", std::string(kSys) + R"(, {"name": "DATA", "level": "raid0", "disks": [3, 4, 5]})", "",
         false, {"transform array DATA: raid5 on disks 3 4 5, 120000 MB to raid0 on disks 3 4 5"}, ""},
        {"transform refused while a task runs",
         std::string(kSys) + R"(, {"name": "DATA", "level": "raid0", "disks": [3, 4, 5]})", "", true, {},
         "array \"DATA\": can't transform while CHECK task is active"},
        {"a degraded array is not reshaped",
         std::string(kSys) + R"(, {"name": "DATA", "level": "raid0", "disks": [3, 4, 5]})", "", false, {},
         "array \"DATA\": the array is DEGRADED; its level and disks are not changed until it is NORMAL", "DEGRADED"},
        {"transform rule", std::string(kSys) + R"(, {"name": "DATA", "level": "raid10", "disks": [3, 4]})", "", false,
         {}, "array \"DATA\": RAID10 requires a minimum of 4 disks"},
        {"system array never changes", R"({"name": "SYS", "level": "raid1", "disks": [1, 2], "cache": "r"})", "",
         false, {}, "array \"SYS\": the array holds the running system; its cache is not changed"},
        {"system array never deleted", R"({"name": "SYS", "state": "absent"})", "", false, {},
         "array \"SYS\": the array holds the running system; it is never deleted"},
        {"prune keeps the system array", kSys, R"("prune": true)", false, {"delete array DATA (RAID5 on disks 3 4 5)"},
         ""},
        {"prune refused while a task runs", kSys, R"("prune": true)", true, {},
         "array DATA can't be deleted while its CHECK task runs"},
        {"absent", R"({"name": "DATA", "state": "absent"}, {"name": "GONE", "state": "absent"})", "", false,
         {"delete array DATA (RAID5 on disks 3 4 5)"}, ""},
        {"settings in order",
         std::string(kSys) + R"(, {"name": "DATA", "level": "raid5", "disks": [5, 4, 3], "cache": "nc",
          "hidden": true, "spares": [8]})",
         R"("global_spares": [6, 7])", false, {}, "array \"DATA\": disk 8 is not initialised"},
        {"settings run after spares are freed",
         std::string(kSys) + R"(, {"name": "DATA", "level": "raid5", "disks": [5, 4, 3], "cache": "nc",
          "hidden": true, "spares": [7]})",
         R"("global_spares": [6])", false,
         {"remove spare disk 6 from array DATA", "remove global spare disk 7", "set cache of array DATA to nc",
          "hide array DATA", "add spare disk 7 to array DATA", "add global spare disk 6"},
         ""},
        {"spares wait for the task", std::string(kSys) + R"(, {"name": "DATA", "level": "raid5", "disks": [3, 4, 5],
          "spares": []})", "", true, {}, "array \"DATA\": can't remove spare while CHECK task is active"},
        {"settings wait for the task", std::string(kSys) + R"(, {"name": "DATA", "level": "raid5", "disks": [3, 4, 5],
          "cache": "nc"})", "", true, {}, "array \"DATA\": can't set cache while CHECK task is active"},
        {"a new mirror can't be hidden yet",
         both + R"(, {"name": "M", "level": "raid1", "disks": [6, 8], "hidden": true})", "", false, {},
         "array \"M\": disk 6 is a spare of array DATA"},
        {"eight arrays at most",
         both + R"(, {"name": "A", "level": "volume", "disks": [3]}, {"name": "B", "level": "volume", "disks": [3]},
                    {"name": "C", "level": "volume", "disks": [3]}, {"name": "D", "level": "volume", "disks": [3]},
                    {"name": "E", "level": "volume", "disks": [3]}, {"name": "F", "level": "volume", "disks": [3]},
                    {"name": "G", "level": "volume", "disks": [3]})",
         "", false, {}, "the group would have 9 arrays; it holds at most 8"},
    };
    for (const PlanCase& c : cases) {
        DeclaredLayout spec;
        LayoutError error;
        // Every case's text must read without error, so the problems tested are the planner's.
        ASSERT_TRUE(read_layout_text(file(c), &spec, &error)) << c.what << ": " << error.message;
        const LayoutPlan plan = plan_layout(spec, fixture(c.busy, c.data_state));
        std::vector<std::string> steps;
        for (const LayoutStep& s : plan.steps) steps.push_back(s.text);
        // Steps are compared even when a problem is expected, so those cases also check that
        // plan_layout left none.
        EXPECT_EQ(steps, c.steps) << c.what;
        if (c.problem.empty()) {
            // The message is streamed only when the expectation fails, so problems[0] is read only
            // when it exists.
            EXPECT_TRUE(plan.problems.empty()) << c.what << ": " << plan.problems[0].message;
        } else {
            ASSERT_FALSE(plan.problems.empty()) << c.what;
            // Only the first problem is compared. Problems follow the planner's pass order, so the
            // "transform" case reports disk 8 from the disk checks before any transform rule.
            EXPECT_EQ(plan.problems[0].message, c.problem) << c.what;
        }
    }
}

}  // namespace
