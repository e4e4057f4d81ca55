// The writers over a state made by hand: the texts a controller could send
// that break a JSON reader, a metrics parser or a plugin line, and the
// rules of the health check.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>

#include "stat/health_check.h"
#include "stat/json_output.h"
#include "stat/prometheus_output.h"

namespace {

// One group with disks 1..3 and one array over disks 1 and 2.
struct Fixture {
    StatState state;
    // Points at the snapshot the group owns, so each test can edit disks and arrays in place.
    ConfigSnapshot* s;

    explicit Fixture(const char* level = "RAID1") {
        // Both flags set, so the writers and the health check treat the state as fully read.
        state.library_read = state.all_read = true;
        state.groups.emplace_back();
        GroupState& g = state.groups.back();
        g.group_id = 1;
        g.read = true;
        g.snapshot = new_snapshot();
        s = g.snapshot.get();
        s->disk_count = 3;
        for (int d = 0; d < 3; ++d) {
            s->disks[d].number = d + 1;
            strcpy(s->disks[d].type, "Disk");
            strcpy(s->disks[d].state, "NORMAL");
        }
        s->array_count = 1;
        ArrayLayout& a = layout();
        // Only layouts[0] is set up, so the array has a single layout.
        s->arrays[0].layout_count = 1;
        a.number = 1;
        strcpy(a.raid_type, level);
        strcpy(a.state, "NORMAL");
        strcpy(a.task_type, "NOT_ACTIVE");
        a.first_count = 1;
        a.second_count = 2;
        a.elements[0].disk_number = 1;
        a.elements[1].disk_number = 2;
        // Disk 3 is the array's spare; the "no spare" case clears this count to provoke a warning.
        a.spare_count = 1;
        a.spares[0].disk_number = 3;
        // One OS name per array and one SMART entry per disk, the sizes read_os_names and
        // read_smart would give.
        g.os_names.assign(1, "");
        g.smart.assign(3, DiskSmart{});
    }
    ArrayLayout& layout() { return s->arrays[0].layouts[0]; }
    GroupState& group() { return state.groups[0]; }
};

TEST(StatJson, ControllerTextsComeOutAsValidJson) {
    Fixture f;
    // An escape sequence, a control byte, quotes and a backslash must come back unchanged once the
    // JSON is parsed.
    strcpy(f.s->disks[0].model, "A\x1b[31m\x01\"q\"\\");
    // Three bytes that are not UTF-8 come out as three U+FFFD characters, each written as EF BF
    // BD.
    strcpy(f.s->disks[0].serial_number, "\x80\xff\xc3");  // not UTF-8
    // The field holds no terminator, so the writer must stop at the field's end; the expected 40
    // characters are the whole field.
    memset(f.layout().display_name, 'n', sizeof f.layout().display_name);  // no NUL in the field
    const auto doc = nlohmann::json::parse(stat_json(f.state, false));  // throws on invalid UTF-8
    const auto& disk = doc["groups"][0]["disks"][0];
    EXPECT_EQ(disk["model"], "A\x1b[31m\x01\"q\"\\");
    EXPECT_EQ(disk["serial_number"], "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(doc["groups"][0]["arrays"][0]["name"], std::string(40, 'n'));
}

TEST(StatJson, SizesInBytesAndTheTaskOfTheArray) {
    Fixture f;
    // 1000 sectors are expected as 512000 bytes, that is 512 bytes per sector.
    f.s->disks[0].size_sectors = 1000;
    // Expected below as 0 bytes.
    f.s->disks[1].size_sectors = 0x8000000000000000ull;  // what the listing shows as 0.0MB
    strcpy(f.layout().task_type, "REBUILD");
    strcpy(f.layout().task_status, "Running");
    f.layout().task_percent = 12.5f;
    f.layout().task_priority = 50;
    const auto doc = nlohmann::json::parse(stat_json(f.state, false));
    const auto& group = doc["groups"][0];
    EXPECT_EQ(group["disks"][0]["size_bytes"], 512000u);
    EXPECT_EQ(group["disks"][1]["size_bytes"], 0u);
    const nlohmann::json task = {{"type", "REBUILD"}, {"state", "Running"}, {"percent", 12.5}, {"priority", 6}};
    EXPECT_EQ(group["arrays"][0]["task"], task);
    // A running task is also listed among the group's tasks, naming its array by number.
    EXPECT_EQ(group["tasks"][0]["array"], 1);
}

TEST(StatPrometheus, LabelValuesAreEscapedAndValidUtf8) {
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"plain", "plain"},
        {"a\"b\\c\nd", "a\\\"b\\\\c\\nd"},
        {"\x1b[0m\t\x7f", "?[0m??"},
        {"\xff", "\xef\xbf\xbd"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(prometheus_label_value(c.text), c.written) << c.text;
}

// The degraded array shows 1 only for DEGRADED and 0 for the other known words; disk 3's unknown
// word gets a series of its own at 1 while NORMAL shows 0.
TEST(StatPrometheus, OneSeriesPerKnownStateAndOneForAStrangeWord) {
    Fixture f;
    strcpy(f.layout().state, "DEGRADED");
    strcpy(f.s->disks[2].state, "WEIRD");
    const std::string text = stat_prometheus(f.state);
    for (const char* line : {
             "qzadm_array_state{group=\"1\",array=\"1\",state=\"NORMAL\"} 0\n",
             "qzadm_array_state{group=\"1\",array=\"1\",state=\"DEGRADED\"} 1\n",
             "qzadm_array_state{group=\"1\",array=\"1\",state=\"OFFLINE\"} 0\n",
             "qzadm_disk_state{group=\"1\",disk=\"3\",state=\"NORMAL\"} 0\n",
             "qzadm_disk_state{group=\"1\",disk=\"3\",state=\"WEIRD\"} 1\n",
             "qzadm_up 1\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// A default state, nothing read, still yields metrics; the leading line feed makes the match a
// whole line, not the end of a longer name.
TEST(StatPrometheus, UnreadStateStillSaysDown) {
    StatState state;
    const std::string text = stat_prometheus(state);
    EXPECT_NE(text.find("\nqzadm_up 0\n"), std::string::npos);
}

// Each case changes the fixture, then expects a level and, when given, the whole line; after the
// "|" come the counts for graphing.
TEST(HealthCheck, RulesChooseTheLevelAndTheLine) {
    struct Case {
        const char* name;
        void (*change)(Fixture&);
        HealthLevel level;
        const char* line;
    } cases[] = {
        {"ok", [](Fixture&) {}, kHealthOk,
         "QZADM OK - 1 arrays, 3 disks | arrays=1 degraded=0 failed_arrays=0 failed_disks=0 "
         "rebuilding=0 smart=0 no_spare=0"},
        {"degraded with a failed disk",
         [](Fixture& f) {
             strcpy(f.layout().state, "DEGRADED");
             strcpy(f.s->disks[1].state, "FAILED");
         },
         kHealthCritical,
         "QZADM CRITICAL - array 1 RAID1 DEGRADED, disk 2 FAILED | arrays=1 degraded=1 "
         "failed_arrays=0 failed_disks=1 rebuilding=0 smart=0 no_spare=0"},
        {"off-line", [](Fixture& f) { strcpy(f.layout().state, "OFFLINE"); }, kHealthCritical,
         "QZADM CRITICAL - array 1 RAID1 OFFLINE | arrays=1 degraded=0 failed_arrays=1 "
         "failed_disks=0 rebuilding=0 smart=0 no_spare=0"},
        {"rebuild", [](Fixture& f) { strcpy(f.layout().task_type, "REBUILD"); }, kHealthWarning,
         "QZADM WARNING - array 1 RAID1 REBUILDING | arrays=1 degraded=0 failed_arrays=0 "
         "failed_disks=0 rebuilding=1 smart=0 no_spare=0"},
        {"SMART", [](Fixture& f) { f.group().smart[0].summary = SmartSummary::kThresholdExceeded; },
         kHealthWarning,
         "QZADM WARNING - disk 1 SMART threshold exceeded | arrays=1 degraded=0 failed_arrays=0 "
         "failed_disks=0 rebuilding=0 smart=1 no_spare=0"},
        {"no spare", [](Fixture& f) { f.layout().spare_count = 0; }, kHealthWarning,
         "QZADM WARNING - array 1 RAID1 without spare | arrays=1 degraded=0 failed_arrays=0 "
         "failed_disks=0 rebuilding=0 smart=0 no_spare=1"},
        {"a global spare will do",
         [](Fixture& f) {
             // A global spare covers the array's missing spare, so the level stays OK.
             f.layout().spare_count = 0;
             f.s->disks[2].global_spare = 1;
         },
         kHealthOk, nullptr},
        {"RAID0 needs no spare", [](Fixture& f) {
             // A RAID0 array gets no spare warning without a spare.
             strcpy(f.layout().raid_type, "RAID0");
             f.layout().spare_count = 0;
         },
         kHealthOk, nullptr},
        {"texts cannot break the line", [](Fixture& f) {
             // The "|" and the line feed each become "?", so neither the one-line output nor its
             // count separator can be broken.
             strcpy(f.layout().raid_type, "R|\n");
             strcpy(f.layout().state, "DEGRADED");
         },
         kHealthCritical,
         "QZADM CRITICAL - array 1 R?? DEGRADED | arrays=1 degraded=1 failed_arrays=0 "
         "failed_disks=0 rebuilding=0 smart=0 no_spare=0"},
        {"unread", [](Fixture& f) {
             // An unread state is UNKNOWN, and the line carries the read error.
             f.state.all_read = false;
             f.state.error = "no controllers found";
         },
         kHealthUnknown, "QZADM UNKNOWN - no controllers found"},
    };
    for (const Case& c : cases) {
        Fixture f;
        c.change(f);
        const HealthResult result = health_check(f.state);
        EXPECT_EQ(result.level, c.level) << c.name;
        // A null line means only the level is checked.
        if (c.line) {
            EXPECT_EQ(result.line, c.line) << c.name;
        }
    }
}

}  // namespace
