/*
 * Tests the simulator model through the library and through its helpers. ModelFixture fetches
 * group 1's configuration string with KX_ApiGetCoreConfigString, parses it with the tool's own
 * parser into a ConfigSnapshot, and finds disk and array records in it by number. The fixture
 * tests start from the default scenario or one they write, may move the clock with set_now, and
 * check what the next fetch and the saved scenario show. The plain tests build SimModels by hand
 * and call layout_capacity, model_limits, find_disk, disk_space and disk_spaces directly. disk and
 * array read snapshot_, so parse must have run before either is called.
 */
#include "sim/model/model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "model/config_parser.h"
#include "sim/state/default_scenario.h"
#include "sim/exports/exports.h"
#include "sim/sim_test_support.h"

namespace {

using qzsim::Json;
using qzsim_test::kNow;
using qzsim_test::read_file;
using qzsim_test::SimFixture;

// The root is QZADM_TEST_SOURCE when it is set, and is otherwise derived from this file's own
// path.
std::string preset_path(const char* name) {
    const char* source = getenv("QZADM_TEST_SOURCE");
    std::filesystem::path root = source != nullptr
                                     ? std::filesystem::path(source)
                                     : std::filesystem::path(__FILE__).parent_path().parent_path();
    return (root / "sim" / "presets" / name).string();
}

class ModelFixture : public SimFixture {
protected:
    // Fetches group 1's configuration string through the library and parses
    // it with the tool's own parser.
    std::string fetch() {
        ControllerGroup g = group(1);
        // The vector starts zeroed, so if the call writes nothing the returned text is empty
        // rather than garbage.
        std::vector<char> buffer(kConfigBufferSize);
        EXPECT_EQ(KX_ApiGetCoreConfigString(&g, buffer.data(), static_cast<int>(buffer.size()), 0,
                                            0, 1),
                  1);
        // The string ends at the first NUL in the buffer.
        return buffer.data();
    }
    void parse(const std::string& text) {
        // A fresh snapshot for each parse, so no record from an earlier text can linger.
        snapshot_ = std::make_unique<ConfigSnapshot>();
        // ASSERT in a void helper returns only from parse, not from the test; the whole text is
        // printed on failure.
        ASSERT_EQ(parse_config_text(snapshot_.get(), text.data(), text.size()), 1) << text;
    }
    const DiskRecord& disk(int number) {
        // The core's own record also carries number 0, so it is skipped by type and disk(0) can
        // only find a real disk.
        for (int i = 0; i < snapshot_->disk_count; ++i)
            if (snapshot_->disks[i].number == number && strcmp(snapshot_->disks[i].type, "Core") != 0)
                return snapshot_->disks[i];
        // The test still needs a reference after the failure is recorded, so the first record
        // stands in.
        ADD_FAILURE() << "no disk " << number;
        return snapshot_->disks[0];
    }
    const ArrayRecord& array(int number) {
        for (int i = 0; i < snapshot_->array_count; ++i)
            if (snapshot_->arrays[i].layouts[0].number == number) return snapshot_->arrays[i];
        ADD_FAILURE() << "no array " << number;
        return snapshot_->arrays[0];
    }
    std::unique_ptr<ConfigSnapshot> snapshot_;
};

TEST_F(ModelFixture, DefaultScenarioParsesBackWhole) {
    parse(fetch());
    const ConfigSnapshot& s = *snapshot_;
    ASSERT_EQ(s.controller_count, 1);
    EXPECT_STREQ(s.controllers[0].model, "QZ-8S300");
    EXPECT_EQ(s.controllers[0].serial_number, 0x5a17c0de4201u);
    EXPECT_STREQ(s.controllers[0].bus_name, "PCI");
    EXPECT_EQ(s.controllers[0].port_count, 8);
    EXPECT_EQ(s.controllers[0].pci_vendor_id, 0x1d2a);
    EXPECT_EQ(s.controllers[0].pci_device_id, 0x0830);

    // The core's record comes first, then the eight disks in slots 1..8.
    ASSERT_EQ(s.disk_count, 9);
    EXPECT_STREQ(s.disks[0].type, "Core");
    EXPECT_EQ(s.disks[0].number, 0);
    const DiskRecord& d3 = disk(3);
    EXPECT_STREQ(d3.device_name, "D3");
    EXPECT_EQ(d3.size_sectors, 976773168u);
    // Disk 3 holds two extents: 976773168 − 781248512 − 99999744 = 95524912 free sectors.
    EXPECT_EQ(d3.free_sectors, 976773168u - 781248512u - 99999744u);
    // Equal values mean the free space lies in one piece.
    EXPECT_EQ(d3.largest_free_sectors, d3.free_sectors);
    // FE is built in render_disks from the disk's write-cache, read-cache and SMART-poll flags.
    EXPECT_EQ(d3.features, 7u);
    EXPECT_STREQ(d3.model, "VX500AS3-NCQ");
    EXPECT_EQ(disk(7).global_spare, 1);
    EXPECT_EQ(disk(7).port_type, 0x10002u);
    EXPECT_STREQ(disk(8).type, "Unknown");
    // An uninitialised disk shows no free space.
    EXPECT_EQ(disk(8).free_sectors, 0u);
    EXPECT_EQ(disk(6).features, 2u);

    ASSERT_EQ(s.array_count, 3);
    const ArrayLayout& system = array(1).layouts[0];
    EXPECT_STREQ(system.raid_type, "RAID1");
    EXPECT_STREQ(system.display_name, "SYSTEM");
    EXPECT_EQ(system.size_sectors, 312578048u);
    EXPECT_STREQ(system.task_type, "NOT_ACTIVE");
    const ArrayLayout& data = array(2).layouts[0];
    EXPECT_EQ(array(2).layout_count, 1);
    // Three members of 781248512 with one member's worth lost to parity: (3 − 1) × 781248512.
    EXPECT_EQ(data.size_sectors, 2u * 781248512u);
    // Only the product is checked, so either split of the three members into sets passes.
    EXPECT_EQ(data.first_count * data.second_count, 3);
    EXPECT_STREQ(data.task_type, "CHECK");
    EXPECT_STREQ(data.task_status, "RUNNING");
    EXPECT_FLOAT_EQ(data.task_percent, 11.11f);  // 600 of 5400 seconds
    EXPECT_EQ(data.task_priority, 50);
    EXPECT_EQ(data.attributes, kAttrScan);
    ASSERT_EQ(data.spare_count, 1);
    EXPECT_EQ(data.spares[0].disk_number, 6);
    EXPECT_EQ(data.spares[0].disk_id, disk(6).id);
    // The third element lies on disk 5, and its id must match that disk's PD record.
    EXPECT_EQ(data.elements[2].disk_number, 5);
    EXPECT_EQ(data.elements[2].disk_id, disk(5).id);
    EXPECT_EQ(data.elements[2].size_sectors, 781248512u);
    const ArrayLayout& scratch = array(3).layouts[0];
    EXPECT_EQ(scratch.attributes, kAttrHidden);
    // The second element starts past sector 0, at 781248512.
    EXPECT_EQ(scratch.elements[1].start_offset, 781248512u);
}

TEST_F(ModelFixture, TransformPresetShowsTwoLayoutsAndACopy) {
    write_scenario(read_file(preset_path("transform.json")));
    parse(fetch());
    const ArrayRecord& media = array(2);
    ASSERT_EQ(media.layout_count, 2);
    EXPECT_STREQ(media.layouts[0].raid_type, "RAID1");
    EXPECT_STREQ(media.layouts[1].raid_type, "RAID5");
    EXPECT_STREQ(media.layouts[0].task_type, "TRANSFORM");
    // The destination layout's size comes from layout_capacity, not from the array.
    EXPECT_EQ(media.layouts[1].size_sectors, 2u * 399998976u);
    const ArrayLayout& backup = array(3).layouts[0];
    EXPECT_STREQ(backup.task_type, "COPY");
    // CF and CT carry the ids of the arrays the task names: the copy runs from array 1 into this
    // array itself.
    EXPECT_EQ(backup.copy_from_id, array(1).layouts[0].id);
    EXPECT_EQ(backup.copy_to_id, backup.id);
    // While the transform runs, disk 3 holds both the source and the destination extent.
    EXPECT_EQ(disk(3).free_sectors, 976773168u - 2u * 399998976u);
}

// Texts with blanks, empty texts and texts the tokenizer would change.
TEST_F(ModelFixture, TextsSurviveTheTokenizer) {
    // Each written text needs enclosing: a blank, an empty text and a leading "{". Each must come
    // back unchanged.
    struct Case {
        const char* written;
        const char* parsed;
    } cases[] = {
        {"My Data", "My Data"}, {"", ""}, {"{brace", "{brace"},
    };
    for (const Case& c : cases) {
        Json doc = {{"groups", Json::array({{{"group_id", 1},
                                             {"controllers", Json::array({Json::object()})},
                                             {"disks", Json::array({{{"number", 1}, {"size_sectors", 100}, {"model", c.written}}})},
                                             {"arrays", Json::array({{{"number", 1}, {"display_name", c.written},
                                                                      {"layouts", Json::array({{{"raid_type", "VOLUME"},
                                                                                                {"members", Json::array({{{"disk", 1}, {"size", 50}}})}}})}}})}}})}};
        write_scenario_json(doc);
        parse(fetch());
        // The array's name and the disk's model both go through the same text path, so each case
        // checks both.
        EXPECT_STREQ(array(1).layouts[0].display_name, c.parsed) << c.written;
        EXPECT_STREQ(disk(1).model, c.parsed) << c.written;
    }
}

TEST_F(ModelFixture, FinishedTaskIsCompletedOnceWithAnEvent) {
    fetch();  // creates the default scenario at kNow
    // The check was 600 of 5400 s in at kNow, so at kNow + 4799 it is 5399 s in: 99.98%, still
    // running.
    set_now(kNow + 4799);
    parse(fetch());
    EXPECT_STREQ(array(2).layouts[0].task_type, "CHECK");
    EXPECT_FLOAT_EQ(array(2).layouts[0].task_percent, 99.98f);

    // At kNow + 4800 the elapsed time reaches 5400 s, so the fetch completes the task.
    set_now(kNow + 4800);
    parse(fetch());
    EXPECT_STREQ(array(2).layouts[0].task_type, "NOT_ACTIVE");
    EXPECT_STREQ(array(2).layouts[0].state, "NORMAL");
    Json saved = scenario()["groups"][0];
    // The completed task is saved as null, not as a task at 100%.
    EXPECT_TRUE(saved["arrays"][1]["task"].is_null());
    EXPECT_EQ(saved["events"],
              Json::array({"1:ev[0]msg(1004) IN Consistency check completed.(2)(0)(0)(0)(0)(0)(0)(0)"}));
    // The one event took sequence 1, so the next to be given is 2.
    EXPECT_EQ(saved["next_event_sequence"], 2);

    // The event is delivered once; the completion isn't repeated.
    ControllerGroup g = group(1);
    uint8_t wide[8192];
    uint32_t sequence = 0;
    EXPECT_EQ(KX_ApiGetUserMessage(&g, wide, 4096, &sequence, 1), 53);
    EXPECT_EQ(KX_ApiGetUserMessage(&g, wide, 4096, &sequence, 1), 1);
}

TEST_F(ModelFixture, FinishedTransformKeepsOnlyTheDestinationLayout) {
    write_scenario(read_file(preset_path("transform.json")));
    // The first fetch loads the preset while the clock is still at kNow.
    fetch();
    set_now(kNow + 6000);  // the transform started 1200 s before kNow and takes 7200
    parse(fetch());
    const ArrayRecord& media = array(2);
    EXPECT_EQ(media.layout_count, 1);
    EXPECT_STREQ(media.layouts[0].raid_type, "RAID5");
    EXPECT_STREQ(media.layouts[0].task_type, "NOT_ACTIVE");
    EXPECT_EQ(media.layouts[0].size_sectors, 2u * 399998976u);
    EXPECT_EQ(disk(3).free_sectors, 976773168u - 399998976u);
    EXPECT_EQ(disk(3).largest_free_sectors, 399998976u);  // where the source lay
    // The copy (1800 s from kNow - 300) finished too, first in array order.
    Json events = scenario()["groups"][0]["events"];
    ASSERT_EQ(events.size(), 2u);
    // Although the copy finished at kNow + 1500 and the transform at kNow + 6000, the transform's
    // event takes sequence 1.
    EXPECT_EQ(events[0], "1:ev[0]msg(1006) IN Array transform completed.(2)(0)(0)(0)(0)(0)(0)(0)");
    EXPECT_EQ(events[1], "2:ev[0]msg(1008) IN Array copy completed.(3)(0)(0)(0)(0)(0)(0)(0)");
}

TEST_F(ModelFixture, PausedTaskStandsStill) {
    Json doc = qzsim::default_scenario();
    Json& task = doc["groups"][0]["arrays"][1]["task"];
    // A paused task shows elapsed / duration, 2700 / 5400 = 50%, however far start and now lie
    // apart.
    task = {{"type", "CHECK"}, {"paused", true}, {"start", kNow - 100000}, {"elapsed", 2700}, {"duration", 5400}};
    write_scenario_json(doc);
    set_now(kNow + 100000);
    parse(fetch());
    EXPECT_STREQ(array(2).layouts[0].task_status, "PAUSED");
    EXPECT_FLOAT_EQ(array(2).layouts[0].task_percent, 50.0f);
}

TEST_F(ModelFixture, OsDevicesOfVisibleArraysOnly) {
    Json doc = qzsim::default_scenario();
    // Keys are array numbers as strings, as array_facts looks them up.
    doc["groups"][0]["os_devices"] = {{"2", "PhysicalDrive7"}};
    write_scenario_json(doc);
    ControllerGroup g = group(1);
    struct Case {
        int array;
        int result;
        const char* name;
    } cases[] = {{1, 1, "Disk0"}, {2, 1, "PhysicalDrive7"}, {3, 0, "-"}, {9, 0, "-"}};
    for (const Case& c : cases) {
        // Starting from "-" shows that a refused call leaves the name untouched.
        char name[32] = "-";
        EXPECT_EQ(KX_ApiArrayToOsDevice(&g, c.array, name), c.result) << c.array;
        EXPECT_STREQ(name, c.name) << c.array;
    }
}

TEST_F(ModelFixture, CreateInfoOffersTheLargestArrayTheDisksAllow) {
    Json doc = qzsim::default_scenario();
    doc["groups"][0]["disks"][5]["state"] = "SMART_Error";  // disk 6
    write_scenario_json(doc);
    ControllerGroup g = group(1);
    // 976773168 − 781248512 − 99999744 = 95524912. The concatenation case implies disk 5 has
    // 195524656 free. Parity over three disks keeps (3 − 1) × the smallest. A two-disk mirror
    // keeps the smallest, a two-set stripe twice it, and a concatenation the sum. Each total is
    // divided by 2048 to give the MB the call reports.
    const uint64_t free3 = (976773168u - 781248512u - 99999744u);  // disks 3 and 4
    struct Case {
        int type, sets, per;
        std::vector<const char*> names;
        int result;
        uint64_t max_mb;
    } cases[] = {
        {kTypeParity, 1, 3, {"D3", "D4", "D5"}, 1, 2 * free3 / 2048},
        {kTypeStripeMirror, 1, 2, {"D3", "D5"}, 1, free3 / 2048},
        {kTypeStripeMirror, 2, 1, {"D3", "D5"}, 1, 2 * free3 / 2048},
        {kTypeConcatenation, 2, 1, {"D3", "D5"}, 1, (free3 + 195524656u) / 2048},
        {kTypeStripeMirror, 1, 2, {"D3", "D8"}, 0, 0},   // not initialised
        {kTypeStripeMirror, 1, 2, {"D3", "D3"}, 0, 0},   // the same disk twice
        {kTypeStripeMirror, 1, 2, {"D3", "D99"}, 0, 0},  // no such disk
        {kTypeStripeMirror, 1, 2, {"D3", "D6"}, 75, 0},  // SMART errors
    };
    for (const Case& c : cases) {
        // Up to 256 names, each in its own zeroed 80-byte slot.
        std::vector<char> names(256 * 80, 0);
        for (size_t i = 0; i < c.names.size(); ++i) strcpy(&names[i * 80], c.names[i]);
        // Zeroed, so a refused call is expected to leave 0 at the size field.
        uint8_t info[168] = {};
        int n = static_cast<int>(c.names.size());
        EXPECT_EQ(KX_ApiGetCreateInfo(&g, c.type, n, 0, 0, 0, 0, 0, c.sets, c.per, names.data(),
                                      nullptr, 0, 0, 0, 0, 0, 1, info),
                  c.result)
            << c.names[0] << " " << c.names[1];
        uint64_t mb = 0;
        // The largest size in MB is read as 8 bytes at offset 20 of the info block.
        memcpy(&mb, info + 20, 8);
        EXPECT_EQ(mb, c.max_mb) << c.names[0] << " " << c.names[1];
    }
}

// Worked rules from the cases. VOLUME and LINEAR sum their members. RAID0, RAID6 and unknown types
// give members × smallest, e.g. 3 × 10 = 30. Mirrors give the smallest. RAID10 {10,10,8,10} gives
// 2 sets × 8 = 16. RAID5 of 4 × 10 gives 30. RAID50 of 2 sets of 3 × 10 gives 2 × 2 × 10 = 40.
TEST(LayoutCapacity, FollowsTheRaidLevel) {
    struct Case {
        const char* type;
        int sets, per;
        std::vector<uint64_t> sizes;
        uint64_t expected;
    } cases[] = {
        {"VOLUME", 2, 1, {10, 30}, 40},          {"RAID0", 3, 1, {10, 20, 30}, 30},
        {"RAID1", 1, 2, {10, 12}, 10},           {"RAID1N", 1, 3, {9, 10, 11}, 9},
        {"RAID10", 2, 2, {10, 10, 8, 10}, 16},   {"RAID5", 1, 4, {10, 10, 10, 10}, 30},
        {"RAID50", 2, 3, {10, 10, 10, 10, 10, 10}, 40},
        {"RAID10N", 2, 2, {10, 10, 8, 10}, 16},  {"LINEAR", 2, 1, {10, 30}, 40},
        {"LEGACY", 1, 1, {25}, 25},              {"RAID6", 1, 3, {10, 12, 14}, 30},
        {"", 1, 2, {10, 12}, 20},                {"RAID", 1, 2, {10, 12}, 20},
    };
    for (const Case& c : cases) {
        qzsim::SimLayout l;
        l.raid_type = c.type;
        l.first_count = c.sets;
        l.second_count = c.per;
        // Each member is on disk 1 at offset 0, with the case's size and no error.
        for (uint64_t s : c.sizes) l.members.push_back({1, 0, s, ""});
        EXPECT_EQ(qzsim::layout_capacity(l), c.expected) << c.type;
    }
}

TEST(ModelLimits, NamesTheFirstNumberUsedTwice) {
    struct Case {
        std::vector<int> disks, arrays;
        std::string expected;
    } cases[] = {
        {{1, 2, 3}, {1, 2}, ""},
        {{0, 63, 64, 127, 128, 191, 192, 255}, {1, 256, -1, 300}, ""},  // the marks' edges
        {{3, 1, 2, 1, 3}, {}, "group.disks: disk number 1 is used twice"},
        {{64, 0, 64}, {}, "group.disks: disk number 64 is used twice"},
        {{5, 300, 7, 300}, {}, "group.disks: disk number 300 is used twice"},
        {{-1, 3, -1}, {}, "group.disks: disk number -1 is used twice"},
        {{1}, {255, 2, 255}, "group.arrays: array number 255 is used twice"},
        {{1}, {256, 0, 256}, "group.arrays: array number 256 is used twice"},
    };
    // The reported number is the one whose second listing comes first: in {3,1,2,1,3}, 1 repeats
    // at index 3 before 3 repeats at index 4. An empty result means the model is accepted.
    for (const Case& c : cases) {
        qzsim::SimModel m;
        for (int n : c.disks) m.disks.emplace_back().number = n;
        for (int n : c.arrays) m.arrays.emplace_back().number = n;
        EXPECT_EQ(qzsim::model_limits(m), c.expected) << c.expected;
    }
}

TEST(FindDisk, FindsEveryNumberWhereverItIsListed) {
    qzsim::SimModel m;
    // Listed out of order, so a number's place in the list gives no hint of where it is.
    for (int n : {3, 1, 2, 7, 0}) m.disks.emplace_back().number = n;
    for (int n : {0, 1, 2, 3, 7}) {
        const qzsim::SimDisk* d = qzsim::find_disk(m, n);
        ASSERT_NE(d, nullptr) << n;
        EXPECT_EQ(d->number, n);
    }
    // The misses include numbers between present ones and both int extremes; each must give null.
    for (int n : {-1, 4, 5, 6, 8, INT32_MIN, INT32_MAX}) EXPECT_EQ(qzsim::find_disk(m, n), nullptr) << n;
}

TEST(DiskSpace, CountsEveryGapAndTheLargest) {
    qzsim::SimModel m;
    qzsim::SimDisk d;
    d.number = 1;
    d.size_sectors = 1000;
    m.disks.push_back(d);
    qzsim::SimArray a;
    a.layouts.resize(2);
    // On a 1000-sector disk the extents are 100..300 and 500..600. That leaves gaps of 100, 200
    // and 400: 700 free in all, 400 the largest.
    a.layouts[0].members = {{1, 100, 200, ""}};  // gap 0..100
    a.layouts[1].members = {{1, 500, 100, ""}};  // gap 300..500, tail 600..1000
    m.arrays.push_back(a);
    qzsim::DiskSpace s = qzsim::disk_space(m, m.disks[0]);
    EXPECT_EQ(s.free_sectors, 100u + 200u + 400u);
    EXPECT_EQ(s.largest_free_sectors, 400u);
}

// The one pass over every disk finds what each disk's own look finds,
// however the disks and the members are ordered.
TEST(DiskSpace, EveryDiskAtOnceAsOneByOne) {
    struct Case {
        const char* what;
        std::vector<int> disks;
        std::vector<std::vector<qzsim::SimMember>> layouts;
    } cases[] = {
        {"in order", {1, 2, 3}, {{{1, 0, 100, ""}, {2, 0, 100, ""}}, {{2, 300, 50, ""}, {3, 10, 20, ""}}}},
        {"members out of order", {1, 2, 3}, {{{3, 500, 10, ""}, {1, 0, 100, ""}}, {{2, 0, 9, ""}, {1, 700, 5, ""}}}},
        {"disks out of order", {3, 1, 2, 0}, {{{1, 0, 100, ""}, {2, 40, 100, ""}}, {{3, 0, 1, ""}, {0, 900, 200, ""}}}},
        {"gaps in the numbers", {2, 5, 9}, {{{5, 10, 10, ""}, {9, 0, 1000, ""}}, {{4, 0, 10, ""}, {2, 990, 20, ""}}}},
        {"no members", {1, 2}, {}},
    };
    for (const Case& c : cases) {
        qzsim::SimModel m;
        for (int n : c.disks) {
            qzsim::SimDisk& d = m.disks.emplace_back();
            d.number = n;
            d.size_sectors = 1000;
            // Disk 2 is typed Unknown, so both paths are also compared on a disk the default
            // scenario shows with no free space.
            d.type = n == 2 ? "Unknown" : "Disk";
        }
        // Each inner list becomes one array with a single layout. Some members name disks that are
        // not listed, such as disk 4.
        for (const auto& members : c.layouts) m.arrays.emplace_back().layouts.emplace_back().members = members;
        const std::vector<qzsim::DiskSpace> all = qzsim::disk_spaces(m);
        // render_disks indexes the result by the disk's place in the list, so it must hold one
        // entry per disk in that order.
        ASSERT_EQ(all.size(), m.disks.size()) << c.what;
        for (size_t i = 0; i < m.disks.size(); ++i) {
            const qzsim::DiskSpace one = qzsim::disk_space(m, m.disks[i]);
            EXPECT_EQ(all[i].free_sectors, one.free_sectors) << c.what << " disk " << m.disks[i].number;
            EXPECT_EQ(all[i].largest_free_sectors, one.largest_free_sectors) << c.what;
            // The offset of the largest gap must match too, not only the sizes.
            EXPECT_EQ(all[i].largest_free_offset, one.largest_free_offset) << c.what;
        }
    }
}

// The preset file is the built-in default as the simulator writes it.
// QZADM_UPDATE_PRESETS=1 rewrites it from the code.
TEST(Presets, DefaultPresetIsTheBuiltInScenario) {
    const std::string path = preset_path("default.json");
    // When the variable is set, the file is rewritten first, so the comparison below then passes
    // by construction.
    if (getenv("QZADM_UPDATE_PRESETS") != nullptr) qzsim_test::write_file(path, qzsim::default_scenario_text());
    EXPECT_EQ(read_file(path), qzsim::default_scenario_text());
    Json transform = Json::parse(read_file(preset_path("transform.json")));
    // An empty reason means the transform preset is accepted.
    EXPECT_EQ(qzsim::validate_scenario(transform), "");
}

}  // namespace

namespace {

// State-changing calls on the default scenario: each step's result, then
// what the next configuration string shows.
TEST_F(ModelFixture, OperationsChangeWhatTheNextReadShows) {
    // The first fetch creates the default scenario at kNow before any call changes it.
    fetch();
    ControllerGroup g = group(1);
    struct Step {
        const char* what;
        std::function<int()> call;
        int expected;
    } steps[] = {
        {"hide 1", [&] { return KX_ApiManageAttributeLogicalDevice(&g, "LD1", (kAttrSelectHidden | kAttrHidden), 1); }, 1},
        {"scan off 2", [&] { return KX_ApiManageAttributeLogicalDevice(&g, "LD2", kAttrSelectScan, 1); }, 1},
        {"name 1", [&] { return KX_ApiManageDevicePrivateLogicalDevice(&g, "LD1", "Boot Disk!!", 9, 1); }, 1},
        {"cache 1", [&] { return KX_ApiManageCacheLogicalDevice(&g, "LD1", kCacheRead, 1); }, 1},
        {"priority without task", [&] { return KX_ApiManagePriorityLogicalDevice(&g, "LD1", 20, 1); }, 0},
        {"priority 2", [&] { return KX_ApiManagePriorityLogicalDevice(&g, "LD2", 20, 1); }, 1},
        {"pause 2", [&] { return KX_ApiTaskControlLogicalDevice(&g, kTaskPause, 1, "LD2", 0, 1); }, 1},
        {"pause 2 again", [&] { return KX_ApiTaskControlLogicalDevice(&g, kTaskPause, 1, "LD2", 0, 1); }, 0},
        {"check while a task runs", [&] { return KX_ApiCheckLogicalDevice(&g, "LD2", 0, 0, 0); }, 0},
        {"bitmap check start 1", [&] { return KX_ApiCheckLogicalDevice(&g, "LD1", 1, 0, 0); }, 1},
        {"dedicated spare on a global spare", [&] { return KX_ApiManageSpare(&g, "LD1", 1, "D7", 1, 0, 1); }, 0},
        {"dedicated spare on a new disk", [&] { return KX_ApiManageSpare(&g, "LD1", 1, "D8", 1, 0, 1); }, 0},
        {"global spare on a dedicated spare", [&] { return KX_ApiManageSpare(&g, nullptr, 1, "D6", 1, 1, 1); }, 0},
        {"remove global spare 7", [&] { return KX_ApiManageSpare(&g, nullptr, 1, "D7", 0, 1, 1); }, 1},
        {"dedicated spare 7 for 1", [&] { return KX_ApiManageSpare(&g, "LD1", 1, "D7", 1, 0, 1); }, 1},
        {"delete 3", [&] { return KX_ApiDeleteLogicalDevice(&g, 1, "LD3", 0, 0, 1); }, 1},
        {"delete unknown", [&] { return KX_ApiDeleteLogicalDevice(&g, 1, "LD9", 0, 0, 1); }, 0},
        {"write cache off 3", [&] { return KX_ApiManagePhysicalDevice(&g, 1, "D3", 0, kDiskWriteCacheOff, 1); }, 1},
        {"SMART polling on SAS", [&] { return KX_ApiManagePhysicalDevice(&g, 1, "D7", 0, kDiskSmartPollOn, 1); }, 0},
    };
    // Steps run in order and later ones depend on earlier ones. Spare 7 becomes LD1's dedicated
    // spare only after it stops being a global spare. LD2's new check is refused because its CHECK
    // is still there, though paused.
    for (const Step& s : steps) EXPECT_EQ(s.call(), s.expected) << s.what;

    parse(fetch());
    // Deleting LD3 leaves two arrays.
    ASSERT_EQ(snapshot_->array_count, 2);
    const ArrayLayout& a1 = array(1).layouts[0];
    EXPECT_EQ(a1.attributes, kAttrHidden);
    // The name was passed with length 9, so only its first nine characters are kept.
    EXPECT_STREQ(a1.display_name, "Boot Disk");
    EXPECT_STREQ(a1.cache, "R");
    EXPECT_STREQ(a1.task_type, "CHECK_BITMAP");
    ASSERT_EQ(a1.spare_count, 1);
    EXPECT_EQ(a1.spares[0].disk_number, 7);
    const ArrayLayout& a2 = array(2).layouts[0];
    EXPECT_EQ(a2.attributes, 0u);
    EXPECT_EQ(a2.task_priority, 20);
    EXPECT_STREQ(a2.task_status, "PAUSED");
    EXPECT_EQ(disk(7).global_spare, 0);
    // With array 3 deleted, its 99999744 sectors on disk 3 are free again: 976773168 − 781248512 =
    // 195524656.
    EXPECT_EQ(disk(3).free_sectors, 976773168u - 781248512u);
    EXPECT_EQ(disk(3).features, 6u);
    Json events = scenario()["groups"][0]["events"];
    // Every change queues its event; the refusals queue none.
    ASSERT_EQ(events.size(), 11u);
    EXPECT_EQ(events[0], "1:ev[0]msg(1077) IN Array hidden.(1)(0)(0)(0)(0)(0)(0)(0)");
    EXPECT_EQ(events[9], "10:ev[0]msg(1002) IN Array deleted.(3)(0)(0)(0)(0)(0)(0)(0)");
    EXPECT_EQ(events[10], "11:ev[0]msg(1084) VL Disk settings changed.(3)(16385)(0)(0)(0)(0)(0)(0)");
}

}  // namespace
