// Creating, deleting and initialising on the simulated controller: the
// operations on a small model, and the exported calls that unpack the
// tool's arguments for them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sim/state/default_scenario.h"
#include "sim/exports/exports.h"
#include "sim/model/model.h"
#include "sim/rules/operations.h"
#include "sim/sim_test_support.h"

namespace {

using qzsim::CreateRequest;
using qzsim::Json;
using qzsim::SimArray;
using qzsim::SimModel;
using qzsim_test::kNow;

// Sizes in the model and in every expectation here are sector counts. An MB is 2048 of them, so
// 500 * kMB is 1,024,000 sectors, and dividing a sector count by kMB turns it back into MB,
// rounding down.
constexpr uint64_t kMB = 2048;  // sectors

// Disks 1-4, 10 and 11 are initialised, with space free for new arrays;
// disk 1 holds array 1 (a volume from 1000 to 1500 MB, so its largest
// gap starts at 1500 MB) whose dedicated spare is disk 9. Disk 4 has a
// tail of 1000 sectors beyond 2000 MB. Disk 5 reports SMART errors, 6 is
// not initialised, 7 is a global spare, 8 a legacy disk holding array 2.
Json fixture_group() {
    // Each disk starts with only its number and size. The few disks that differ are changed below
    // by their zero-based index in the array.
    auto disk = [](int number, uint64_t sectors) {
        return Json{{"number", number}, {"size_sectors", sectors}};
    };
    Json disks = Json::array({disk(1, 4000 * kMB), disk(2, 3000 * kMB), disk(3, 3000 * kMB),
                              disk(4, 2000 * kMB + 1000), disk(5, 3000 * kMB),
                              disk(6, 3000 * kMB), disk(7, 3000 * kMB), disk(8, 1000 * kMB),
                              disk(9, 3000 * kMB), disk(10, 3000 * kMB), disk(11, 3000 * kMB)});
    // Index 4 is disk 5, index 5 is disk 6, index 6 is disk 7 and index 7 is disk 8, matching the
    // description above.
    disks[4]["state"] = "SMART_Error";
    disks[5]["type"] = "Unknown";
    disks[6]["global_spare"] = true;
    disks[7]["type"] = "Legacy";
    // Array 1's member covers 1000..1500 MB of disk 1. That leaves free gaps of 0..1000 and
    // 1500..4000 MB, and the second gap, 2500 MB, is the largest. Array 2's member fills all of
    // disk 8.
    Json member1 = {{"disk", 1}, {"offset", 1000 * kMB}, {"size", 500 * kMB}};
    Json member8 = {{"disk", 8}, {"offset", 0}, {"size", 1000 * kMB}};
    Json arrays = Json::array(
        {{{"number", 1},
          {"spares", {9}},
          {"layouts", {{{"raid_type", "VOLUME"}, {"members", {member1}}}}}},
         {{"number", 2},
          {"layouts", {{{"raid_type", "LEGACY"}, {"members", {member8}}}}}}});
    // The seed is the state the id generator draws from, as DrawsIdsFromTheSeedAndAvoidsUsedOnes
    // shows. Every test loads its own copy, so changing it in one test never reaches another.
    return {{"group_id", 1},
            {"seed", 7},
            {"controllers", Json::array({Json::object()})},
            {"disks", disks},
            {"arrays", arrays}};
}

// Every call builds a fresh model from the same JSON, so tests can change it freely. An empty
// string from load_model means it loaded. The normalised flag is not checked.
SimModel fixture_model() {
    SimModel m;
    bool normalised = false;
    EXPECT_EQ(qzsim::load_model(fixture_group(), kNow, &m, &normalised), "");
    return m;
}

// size_mb defaults to 0. op_create_info ignores it, but op_create_array refuses a create of size 0
// (see the "size 0" case). Callers must therefore pass a size for any create meant to succeed.
CreateRequest request(int type, int sets, int per, std::vector<std::string> disks,
                      uint64_t size_mb = 0) {
    CreateRequest r;
    r.type_code = type;
    r.set_count = sets;
    r.disks_per_set = per;
    r.disks = std::move(disks);
    r.size_mb = size_mb;
    return r;
}

// The disk is dereferenced unchecked, so callers pass only disk numbers the model holds.
qzsim::DiskSpace space(const SimModel& m, int disk) {
    return qzsim::disk_space(m, *qzsim::find_disk(m, disk));
}

// Refusal tests compare two of these JSON documents to check that nothing moved. The comparison
// covers arrays, disks, events and the seed.
Json saved(const SimModel& m) {
    Json group = Json::object();
    qzsim::save_model(m, &group);
    return group;
}

// A create that must succeed; returns the new array.
const SimArray& create(SimModel* m, const CreateRequest& r, std::vector<std::string>* events) {
    // op_create_array fills this with the new array's device name, such as "LD3". Lookups by that
    // name find the array again.
    std::string name;
    EXPECT_EQ(qzsim::op_create_array(m, r, kNow, &name, events), 1);
    const SimArray* a = qzsim::find_array_by_name(*m, name.c_str());
    EXPECT_NE(a, nullptr) << name;
    // If the lookup fails, a failure is already recorded, and the front array is returned so the
    // test goes on without touching null. The reference points into m->arrays and holds only until
    // that vector next changes, so callers copy what they need at once.
    return a != nullptr ? *a : m->arrays.front();
}

TEST(CreateInfo, OffersTheLevelsCapacityOverTheLargestFreeExtents) {
    const SimModel m = fixture_model();
    // Largest free extents: disk 1 2500 MB, disks 2, 3, 10, 11 3000 MB,
    // disk 4 2000 MB and 1000 sectors.
    const uint64_t d4 = 2000 * kMB + 1000;
    // Expected MB are worked out in sectors and then truncated. The volume sums 2500 + 3000 MB +
    // d4, which is 7500 MB plus 1000 sectors, giving 7500. raid50 gives 4 * d4 = 16,388,000
    // sectors, and dividing by 2048 gives 8001, one more than 4 * 2000, because four 1000-sector
    // tails nearly make 2 MB. Parity levels count one disk per set less. The mirror levels count
    // one disk per set, at the smallest largest gap among the disks.
    struct Case {
        const char* what;
        CreateRequest r;
        int result;
        uint64_t max_mb;
    } cases[] = {
        {"volume sums", request(kTypeConcatenation, 3, 1, {"D1", "D2", "D4"}), 1, (5500 * kMB + d4) / kMB},
        {"raid0", request(kTypeStripeMirror, 3, 1, {"D1", "D2", "D3"}), 1, 3 * 2500},
        {"raid1", request(kTypeStripeMirror, 1, 2, {"D2", "D4"}), 1, 2000},
        {"raid1n", request(kTypeStripeMirror, 1, 3, {"D1", "D2", "D3"}), 1, 2500},
        {"raid10", request(kTypeStripeMirror, 2, 2, {"D2", "D3", "D10", "D11"}), 1, 2 * 3000},
        {"raid10n", request(kTypeStripeMirror, 2, 3, {"D1", "D2", "D3", "D4", "D10", "D11"}), 1, 2 * d4 / kMB},
        {"raid5", request(kTypeParity, 1, 3, {"D1", "D2", "D3"}), 1, 2 * 2500},
        {"raid5 rounds down", request(kTypeParity, 1, 3, {"D2", "D3", "D4"}), 1, 2 * d4 / kMB},
        {"raid50", request(kTypeParity, 2, 3, {"D1", "D2", "D3", "D4", "D10", "D11"}), 1,
         2 * 2 * d4 / kMB},
        {"no disks", request(kTypeParity, 0, 0, {}), 0, 0},
        {"unknown disk", request(kTypeStripeMirror, 1, 2, {"D2", "D99"}), 0, 0},
        {"uninitialised disk", request(kTypeStripeMirror, 1, 2, {"D2", "D6"}), 0, 0},
        {"legacy disk", request(kTypeStripeMirror, 1, 2, {"D2", "D8"}), 0, 0},
        {"a disk twice", request(kTypeStripeMirror, 1, 2, {"D2", "D2"}), 0, 0},
        {"layout and count differ", request(kTypeStripeMirror, 2, 2, {"D2", "D3"}), 0, 0},
        {"parity set of two", request(kTypeParity, 1, 2, {"D2", "D3"}), 0, 0},
        {"unknown type code", request(7160, 2, 1, {"D2", "D3"}), 0, 0},
        {"SMART errors", request(kTypeParity, 1, 3, {"D2", "D3", "D5"}), 75, 0},
        {"SMART errors and an unknown disk", request(kTypeParity, 1, 3, {"D5", "D3", "D99"}), 0, 0},
    };
    // A refused case must leave max_mb at 0. The last case expects 0 rather than 75, even though
    // D5 comes before the unknown D99, so the unknown disk decides the result.
    for (const Case& c : cases) {
        uint64_t max_mb = 0;
        EXPECT_EQ(qzsim::op_create_info(m, c.r, &max_mb), c.result) << c.what;
        EXPECT_EQ(max_mb, c.max_mb) << c.what;
    }
}

// The distributed spare keeps one data disk per parity set, one set of a
// stripe of mirrors, and changes nothing where the level has no room for it.
TEST(CreateInfo, DistributedSpareCostsOneMemberPerSetOrOneSet) {
    const SimModel m = fixture_model();
    const uint64_t d4 = 2000 * kMB + 1000;
    // With the distributed spare, the four-disk parity set keeps 2 of its 3 data disks: 2 * 3000
    // instead of 9000. The three-set mirror stripe drops to two sets of d4. The single mirror has
    // no set to give, so it keeps 3000. The raid50 case includes D9 and D7, the two spares, and
    // op_create_info still answers 1.
    struct Case {
        CreateRequest r;
        uint64_t max_mb;
    } cases[] = {
        {request(kTypeParity, 1, 4, {"D2", "D3", "D10", "D11"}), 2 * 3000},
        {request(kTypeParity, 2, 4, {"D1", "D2", "D3", "D4", "D9", "D10", "D11", "D7"}),
         2 * 2 * d4 / kMB},
        {request(kTypeStripeMirror, 3, 2, {"D1", "D2", "D3", "D4", "D10", "D11"}), 2 * d4 / kMB},
        {request(kTypeStripeMirror, 1, 2, {"D2", "D3"}), 3000},
    };
    for (const Case& c : cases) {
        CreateRequest r = c.r;
        // The flag is set here for every case, so the table lists only the request and the reduced
        // size.
        r.d_spare = true;
        uint64_t max_mb = 0;
        // Case has no label, so the disk count identifies a failing case in the output.
        EXPECT_EQ(qzsim::op_create_info(m, r, &max_mb), 1) << r.disks.size();
        EXPECT_EQ(max_mb, c.max_mb) << r.disks.size();
    }
}

// The place one member should land on its disk, with offset and size in sectors.
struct Placed {
    int disk;
    uint64_t offset, size;
};

TEST(CreateArray, PlacesOneMemberAtTheStartOfEachDisksLargestGap) {
    // For raid5 at 4000 MB, the two data shares are 2000 MB each, and D1's member starts at 1500
    // MB, where its largest gap begins. The volume fills disks in the order given: 3000 on D2,
    // 2500 on D1, and the remaining 500 on D4. When the volume is smaller than its first disk, it
    // still gets a member on D3, of size 0. In "shares round up", 1000 MB is 2,048,000 sectors
    // over three data disks, or 682,666.67 each, rounded up to 682,667.
    struct Case {
        const char* what;
        CreateRequest r;
        const char* raid_type;
        std::vector<Placed> members;
    } cases[] = {
        {"raid5", request(kTypeParity, 1, 3, {"D1", "D2", "D3"}, 4000), "RAID5",
         {{1, 1500 * kMB, 2000 * kMB}, {2, 0, 2000 * kMB}, {3, 0, 2000 * kMB}}},
        {"volume fills the disks in order", request(kTypeConcatenation, 3, 1, {"D2", "D1", "D4"}, 6000),
         "VOLUME", {{2, 0, 3000 * kMB}, {1, 1500 * kMB, 2500 * kMB}, {4, 0, 500 * kMB}}},
        {"volume smaller than its first disk", request(kTypeConcatenation, 2, 1, {"D2", "D3"}, 100), "VOLUME",
         {{2, 0, 100 * kMB}, {3, 0, 0}}},
        {"raid0", request(kTypeStripeMirror, 2, 1, {"D2", "D3"}, 5999), "RAID0",
         {{2, 0, 5999 * kMB / 2}, {3, 0, 5999 * kMB / 2}}},
        {"raid1 takes the whole size on each", request(kTypeStripeMirror, 1, 2, {"D2", "D3"}, 3000), "RAID1",
         {{2, 0, 3000 * kMB}, {3, 0, 3000 * kMB}}},
        {"raid1n", request(kTypeStripeMirror, 1, 3, {"D2", "D3", "D10"}, 10), "RAID1N",
         {{2, 0, 10 * kMB}, {3, 0, 10 * kMB}, {10, 0, 10 * kMB}}},
        {"raid10", request(kTypeStripeMirror, 2, 2, {"D1", "D2", "D3", "D4"}, 4000), "RAID10",
         {{1, 1500 * kMB, 2000 * kMB}, {2, 0, 2000 * kMB}, {3, 0, 2000 * kMB},
          {4, 0, 2000 * kMB}}},
        {"raid10n", request(kTypeStripeMirror, 2, 3, {"D2", "D3", "D10", "D11", "D1", "D4"}, 20), "RAID10N",
         {{2, 0, 10 * kMB}, {3, 0, 10 * kMB}, {10, 0, 10 * kMB}, {11, 0, 10 * kMB},
          {1, 1500 * kMB, 10 * kMB}, {4, 0, 10 * kMB}}},
        {"raid50", request(kTypeParity, 2, 3, {"D2", "D3", "D10", "D11", "D1", "D4"}, 40), "RAID50",
         {{2, 0, 10 * kMB}, {3, 0, 10 * kMB}, {10, 0, 10 * kMB}, {11, 0, 10 * kMB},
          {1, 1500 * kMB, 10 * kMB}, {4, 0, 10 * kMB}}},
        // Three data disks: the shares are rounded up to hold the whole size.
        {"shares round up", request(kTypeParity, 1, 4, {"D2", "D3", "D10", "D11"}, 1000), "RAID5",
         {{2, 0, 682667}, {3, 0, 682667}, {10, 0, 682667}, {11, 0, 682667}}},
        {"the largest possible size", request(kTypeParity, 1, 3, {"D2", "D3", "D4"}, 4000), "RAID5",
         {{2, 0, 2000 * kMB}, {3, 0, 2000 * kMB}, {4, 0, 2000 * kMB}}},
    };
    for (const Case& c : cases) {
        SimModel m = fixture_model();
        std::vector<std::string> events;
        const SimArray& a = create(&m, c.r, &events);
        ASSERT_EQ(a.layouts.size(), 1u) << c.what;
        const qzsim::SimLayout& l = a.layouts[0];
        EXPECT_EQ(l.raid_type, c.raid_type) << c.what;
        // The two counts keep the request's set count and disks per set unchanged.
        EXPECT_EQ(l.first_count, c.r.set_count) << c.what;
        EXPECT_EQ(l.second_count, c.r.disks_per_set) << c.what;
        // Capacity must be exactly the requested size. In the rounding case that is 2,048,000
        // sectors, not the 3 * 682,667 = 2,048,001 that the data shares hold.
        EXPECT_EQ(qzsim::layout_capacity(l), c.r.size_mb * kMB) << c.what;
        ASSERT_EQ(l.members.size(), c.members.size()) << c.what;
        for (size_t i = 0; i < l.members.size(); ++i) {
            EXPECT_EQ(l.members[i].disk, c.members[i].disk) << c.what << " member " << i;
            EXPECT_EQ(l.members[i].offset, c.members[i].offset) << c.what << " member " << i;
            EXPECT_EQ(l.members[i].size, c.members[i].size) << c.what << " member " << i;
        }
        // Whatever the array took is no longer free.
        for (const Placed& p : c.members) {
            const qzsim::SimDisk& d = *qzsim::find_disk(m, p.disk);
            SimModel before = fixture_model();
            EXPECT_EQ(space(m, p.disk).free_sectors,
                      qzsim::disk_space(before, d).free_sectors - p.size)
                << c.what << " disk " << p.disk;
        }
    }
}

TEST(CreateArray, FreeSpaceAfterwardsKeepsTheGapsOnEitherSide) {
    SimModel m = fixture_model();
    std::vector<std::string> events;
    // The new member on D1 takes 1500..3500 MB. On D2 it takes 0..2000 MB, so D2's largest gap
    // then starts at 2000 MB.
    create(&m, request(kTypeParity, 1, 3, {"D1", "D2", "D3"}, 4000), &events);
    // Disk 1: 0..1000 MB before array 1, 3500..4000 MB after the new member.
    EXPECT_EQ(space(m, 1).free_sectors, 1500 * kMB);
    EXPECT_EQ(space(m, 1).largest_free_sectors, 1000 * kMB);
    EXPECT_EQ(space(m, 1).largest_free_offset, 0u);
    EXPECT_EQ(space(m, 2).largest_free_offset, 2000 * kMB);
    // A mirror over D1 and D2 is limited by D1's largest gap, which is now 1000 MB, so the answer
    // is 1000.
    uint64_t max_mb = 0;
    EXPECT_EQ(qzsim::op_create_info(m, request(kTypeStripeMirror, 1, 2, {"D1", "D2"}), &max_mb), 1);
    EXPECT_EQ(max_mb, 1000u);
}

TEST(CreateArray, TakesTheRequestsSettings) {
    SimModel m = fixture_model();
    CreateRequest r = request(kTypeParity, 1, 3, {"D2", "D3", "D10"}, 100);
    r.spares = {"D11", "D4"};
    r.name = "Media";
    r.cache_mode = kCacheWrite;
    r.flags = kCreateScanArray;
    r.priority = 20;
    r.preferred_id = 0x1234567890abcdefull;
    std::vector<std::string> events;
    const SimArray& a = create(&m, r, &events);
    // Arrays 1 and 2 exist, so the new array is number 3. Its device name, LD3, stays separate
    // from the display name it was given.
    EXPECT_EQ(a.number, 3);
    EXPECT_EQ(a.name, "LD3");
    EXPECT_EQ(a.id, 0x1234567890abcdefull);
    EXPECT_EQ(a.display_name, "Media");
    EXPECT_EQ(a.cache, "W");
    EXPECT_TRUE(a.scan);
    EXPECT_FALSE(a.hidden);
    EXPECT_EQ(a.state, "NORMAL");
    // Spares are kept in the order they were requested, not sorted.
    EXPECT_EQ(a.spares, (std::vector<int>{11, 4}));
    EXPECT_EQ(a.distributed_spare, 0);
    ASSERT_TRUE(a.task.has_value());
    EXPECT_EQ(a.task->priority, 20);
    // The leading number counts events in the model: this is the first.
    EXPECT_EQ(events, std::vector<std::string>{
                          "1:ev[0]msg(1001) IN Array created.(3)(0)(0)(0)(0)(0)(0)(0)"});

    // How each cache mode is spelled in the model. A mode of 0 means no cache.
    struct Cache {
        uint32_t mode;
        const char* text;
    } caches[] = {{kCacheReadWrite, "RW"}, {kCacheRead, "R"}, {kCacheWrite, "W"}, {0, "NC"}};
    // Each loop creates on a fresh model, so every new array is number 3 again. The events vector
    // is shared only as a place to collect events.
    for (const Cache& c : caches) {
        SimModel fresh = fixture_model();
        CreateRequest plain = request(kTypeStripeMirror, 2, 1, {"D2", "D3"}, 100);
        plain.cache_mode = c.mode;
        plain.d_spare = true;  // no room for one on a stripe: ignored
        const SimArray& made = create(&fresh, plain, &events);
        EXPECT_EQ(made.cache, c.text);
        EXPECT_EQ(made.display_name, "");
        EXPECT_FALSE(made.scan);
        EXPECT_EQ(made.distributed_spare, 0);
    }

    // A single parity set of four has room for the distributed spare, so this time it is recorded.
    SimModel spare_model = fixture_model();
    CreateRequest with_spare = request(kTypeParity, 1, 4, {"D2", "D3", "D10", "D11"}, 100);
    with_spare.d_spare = true;
    EXPECT_EQ(create(&spare_model, with_spare, &events).distributed_spare, 1);
}

// A refused create leaves everything as it was: no array, no event, and the
// id generator where it stood.
TEST(CreateArray, RefusesWhatTheControllerCantBuild) {
    const SimModel pristine = fixture_model();
    // The largest size this request allows is 2 * 3000 = 6000 MB, because the parity set of three
    // keeps two data disks of 3000 MB.
    auto base = [] { return request(kTypeParity, 1, 3, {"D2", "D3", "D10"}, 100); };
    struct Case {
        const char* what;
        std::function<void(CreateRequest&)> change;
        int result;
    } cases[] = {
        {"unknown disk", [](CreateRequest& r) { r.disks[2] = "D99"; }, 0},
        {"uninitialised disk", [](CreateRequest& r) { r.disks[2] = "D6"; }, 0},
        {"a disk twice", [](CreateRequest& r) { r.disks[2] = "D2"; }, 0},
        {"a global spare as member", [](CreateRequest& r) { r.disks[2] = "D7"; }, 0},
        {"a dedicated spare as member", [](CreateRequest& r) { r.disks[2] = "D9"; }, 0},
        {"SMART errors", [](CreateRequest& r) { r.disks[2] = "D5"; }, 75},
        {"a spare that is a member", [](CreateRequest& r) { r.spares = {"D11", "D3"}; }, 0},
        {"a spare in another array", [](CreateRequest& r) { r.spares = {"D1"}; }, 0},
        {"a spare that is a global spare", [](CreateRequest& r) { r.spares = {"D7"}; }, 0},
        {"an uninitialised spare", [](CreateRequest& r) { r.spares = {"D6"}; }, 0},
        {"an unknown spare", [](CreateRequest& r) { r.spares = {"D99"}; }, 0},
        {"a spare twice", [](CreateRequest& r) { r.spares = {"D11", "D11"}; }, 0},
        {"size 0", [](CreateRequest& r) { r.size_mb = 0; }, 0},
        {"one MB too large", [](CreateRequest& r) { r.size_mb = 2 * 3000 + 1; }, 0},
        {"a size beyond any sector count", [](CreateRequest& r) { r.size_mb = UINT64_MAX / 1024; },
         0},
        {"a used id", [&](CreateRequest& r) { r.preferred_id = pristine.arrays[1].id; }, 0},
        {"priority beyond the scale", [](CreateRequest& r) { r.priority = 100; }, 0},
        {"layout and count differ", [](CreateRequest& r) { r.set_count = 2; }, 0},
    };
    // A refusal must change nothing: the saved model stays the same, so the seed has not moved. No
    // event is added, and the caller's name buffer keeps its old text.
    for (const Case& c : cases) {
        SimModel m = fixture_model();
        CreateRequest r = base();
        c.change(r);
        std::vector<std::string> events;
        std::string name = "unchanged";
        EXPECT_EQ(qzsim::op_create_array(&m, r, kNow, &name, &events), c.result) << c.what;
        EXPECT_EQ(saved(m), saved(pristine)) << c.what;
        EXPECT_TRUE(events.empty()) << c.what;
        EXPECT_EQ(name, "unchanged") << c.what;
    }
    // The unchanged request itself is fine, and the largest size fits.
    SimModel m = fixture_model();
    std::vector<std::string> events;
    CreateRequest largest = base();
    // 6000 MB is the boundary. "one MB too large" asks for 6001, and this shows 6000 itself still
    // fits.
    largest.size_mb = 2 * 3000;
    create(&m, largest, &events);
}

TEST(CreateArray, NumbersTheLowestFreeOneUpToEight) {
    SimModel m = fixture_model();
    // Array 4 is a copy of array 1. It gets a different id so the ids stay unique, and its member
    // moves to 0..500 MB of disk 1 so it doesn't overlap array 1's 1000..1500 MB.
    SimArray four = m.arrays[0];
    four.number = 4;
    four.name = "LD3";  // a device name the next array would take
    four.id = 44;
    four.layouts[0].members[0].offset = 0;
    m.arrays.push_back(four);
    std::vector<std::string> events;
    std::vector<int> numbers;
    std::vector<std::string> names;
    // Five 10 MB mirrors on D2 and D3. The numbers are copied out at once, because each create can
    // move the references it returns.
    for (int i = 0; i < 5; ++i) {
        const SimArray& a = create(&m, request(kTypeStripeMirror, 1, 2, {"D2", "D3"}, 10), &events);
        numbers.push_back(a.number);
        names.push_back(a.name);
    }
    // Number 4 is skipped because array 4 already has it. Array 3 is named LD3_2 because array 4
    // already uses LD3.
    EXPECT_EQ(numbers, (std::vector<int>{3, 5, 6, 7, 8}));
    EXPECT_EQ(names, (std::vector<std::string>{"LD3_2", "LD5", "LD6", "LD7", "LD8"}));
    std::vector<int> order;
    for (const SimArray& a : m.arrays) order.push_back(a.number);
    // The new array 3 is placed before array 4, so the arrays stay in number order.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

    std::string name;
    // With numbers 1 to 8 all used, a ninth create is refused and the model still holds eight
    // arrays.
    EXPECT_EQ(qzsim::op_create_array(&m, request(kTypeStripeMirror, 1, 2, {"D2", "D3"}, 10), kNow, &name,
                                     &events),
              0);
    EXPECT_EQ(m.arrays.size(), 8u);
}

// Drawn ids come from the model's seed: the same scenario and request give
// the same id, the seed moves on, and an id in use is drawn again.
TEST(CreateArray, DrawsIdsFromTheSeedAndAvoidsUsedOnes) {
    // The probe draws the same numbers from an identical seed that the creates below will draw, so
    // its results are the expected ids.
    SimModel probe = fixture_model();
    const uint64_t first = qzsim::next_random(&probe);
    const uint64_t second = qzsim::next_random(&probe);
    ASSERT_NE(first, second);

    std::vector<std::string> events;
    SimModel m = fixture_model();
    EXPECT_EQ(create(&m, request(kTypeStripeMirror, 1, 2, {"D2", "D3"}, 10), &events).id, first);
    EXPECT_EQ(create(&m, request(kTypeStripeMirror, 1, 2, {"D10", "D11"}, 10), &events).id, second);
    // The seeds match after two creates, so each create drew exactly once.
    EXPECT_EQ(m.seed, probe.seed);

    SimModel taken = fixture_model();
    // Array 1 is given the first value, so the create finds that id in use and takes the next
    // draw.
    taken.arrays[0].id = first;
    EXPECT_EQ(create(&taken, request(kTypeStripeMirror, 1, 2, {"D2", "D3"}, 10), &events).id, second);
}

TEST(CreateArray, RedundantLevelsStartAnInitialisationUnlessToldNot) {
    struct Case {
        const char* what;
        CreateRequest r;
        uint32_t flags;
        bool task;
    } cases[] = {
        {"raid5", request(kTypeParity, 1, 3, {"D2", "D3", "D10"}, 2000), 0, true},
        {"raid1", request(kTypeStripeMirror, 1, 2, {"D2", "D3"}, 2000), 0, true},
        {"raid10", request(kTypeStripeMirror, 2, 2, {"D2", "D3", "D10", "D11"}, 2000), 0, true},
        {"raid50", request(kTypeParity, 2, 3, {"D1", "D2", "D3", "D4", "D10", "D11"}, 2000), 0, true},
        {"raid5 no sync", request(kTypeParity, 1, 3, {"D2", "D3", "D10"}, 2000), kCreateNoSync, false},
        {"raid5 zeroed", request(kTypeParity, 1, 3, {"D2", "D3", "D10"}, 2000), kCreateZero, false},
        {"raid0", request(kTypeStripeMirror, 2, 1, {"D2", "D3"}, 2000), 0, false},
        {"volume", request(kTypeConcatenation, 2, 1, {"D2", "D3"}, 2000), 0, false},
    };
    for (const Case& c : cases) {
        SimModel m = fixture_model();
        CreateRequest r = c.r;
        r.flags = c.flags;
        std::vector<std::string> events;
        const int number = create(&m, r, &events).number;
        SimArray* a = qzsim::find_array(m, number);
        ASSERT_EQ(a->task.has_value(), c.task) << c.what;
        if (!c.task) continue;
        // 2000 MB at 100 MB/s: 20 seconds, so the minimum of a minute.
        EXPECT_EQ(a->task->type, "CREATE") << c.what;
        // A task starts at the create's time and gets priority 50 unless the request sets one.
        EXPECT_EQ(a->task->start, kNow) << c.what;
        EXPECT_EQ(a->task->duration, 60.0) << c.what;
        EXPECT_EQ(a->task->priority, 50) << c.what;
    }
}

// 100 MB/s over the array's size: 200000 MB take 2000 seconds.
TEST(CreateArray, InitialisationProgressesWithTheClockAndFinishes) {
    SimModel m = fixture_model();
    // The disks are indexed by number minus one. Each grows to 100000 MB, so two data disks can
    // hold 200000 MB.
    for (int disk : {2, 3, 10})
        m.disks[static_cast<size_t>(disk - 1)].size_sectors = 100000 * kMB;
    std::vector<std::string> events;
    const int number =
        create(&m, request(kTypeParity, 1, 3, {"D2", "D3", "D10"}, 200000), &events).number;
    // The creation event is dropped here. The completion below still carries number 2, because the
    // counter lives in the model, not in this vector.
    events.clear();
    SimArray* a = qzsim::find_array(m, number);
    EXPECT_EQ(a->task->duration, 2000.0);
    // 600 of 2000 seconds is 30 percent.
    EXPECT_EQ(qzsim::task_percent(*a->task, kNow + 600), 30.0);
    // At 1999 seconds the task is still running. At 2000 it finishes, advance_tasks reports the
    // change, the task is removed and the array becomes NORMAL.
    EXPECT_FALSE(qzsim::advance_tasks(&m, kNow + 1999, &events));
    EXPECT_TRUE(qzsim::advance_tasks(&m, kNow + 2000, &events));
    a = qzsim::find_array(m, number);
    EXPECT_FALSE(a->task.has_value());
    EXPECT_EQ(a->state, "NORMAL");
    EXPECT_EQ(events,
              std::vector<std::string>{"2:ev[0]msg(1003) IN Array initialization "
                                       "completed.(3)(0)(0)(0)(0)(0)(0)(0)"});
}

TEST(DeleteArray, FreesTheSpaceAndTheDedicatedSparesEvenWithATaskRunning) {
    SimModel m = fixture_model();
    const SimModel before = fixture_model();
    // Disk 1's member goes at 1500 MB, and disks 2 and 3 start at 0. D11 becomes the array's
    // dedicated spare.
    CreateRequest r = request(kTypeParity, 1, 3, {"D1", "D2", "D3"}, 4000);
    r.spares = {"D11"};
    std::vector<std::string> events;
    const std::string name = create(&m, r, &events).name;
    ASSERT_TRUE(qzsim::find_array_by_name(m, name.c_str())->task.has_value());
    // Disk 11 is a dedicated spare now and can't be made a global one.
    EXPECT_EQ(qzsim::op_manage_spare(&m, nullptr, "D11", true, true, &events), 0);

    // The running initialisation does not block the delete.
    EXPECT_EQ(qzsim::op_delete_array(&m, name, &events), 1);
    // After the delete, the total and the largest free extents match a fresh model on every disk
    // the array used.
    for (int disk : {1, 2, 3, 11}) {
        EXPECT_EQ(space(m, disk).free_sectors, space(before, disk).free_sectors) << disk;
        EXPECT_EQ(space(m, disk).largest_free_sectors, space(before, disk).largest_free_sectors)
            << disk;
    }
    // Once its array is gone, D11 is free to become a global spare.
    EXPECT_EQ(qzsim::op_manage_spare(&m, nullptr, "D11", true, true, &events), 1);
    EXPECT_EQ(events.back(), "3:ev[0]msg(1050) IN Spare disk added.(11)(0)(0)(0)(0)(0)(0)(0)");
    // The refused spare change added no event. Event 1 is the create, event 2 the delete and event
    // 3 the spare.
    EXPECT_EQ(events[1], "2:ev[0]msg(1002) IN Array deleted.(3)(0)(0)(0)(0)(0)(0)(0)");
    EXPECT_EQ(qzsim::op_delete_array(&m, name, &events), 0);  // gone
}

// A caller that read the configuration before another process deleted
// its array and created a new one must not reach the new array with the
// stale name: names of removed arrays are never given again, also after
// the model was saved and read back.
TEST(DeleteArray, NamesOfRemovedArraysAreNeverGivenAgain) {
    SimModel m = fixture_model();
    std::vector<std::string> events;
    const CreateRequest r = request(kTypeStripeMirror, 2, 1, {"D2", "D3"}, 100);
    // The new array takes number 3 and the name LD3.
    EXPECT_EQ(create(&m, r, &events).name, "LD3");
    ASSERT_EQ(qzsim::op_delete_array(&m, "LD3", &events), 1);
    // After deleting it, number 3 is free again, but the name LD3 is retired, so the new array
    // becomes LD3_2. A delete by the old name no longer finds anything.
    EXPECT_EQ(create(&m, r, &events).name, "LD3_2");
    EXPECT_EQ(qzsim::op_delete_array(&m, "LD3", &events), 0);
    ASSERT_NE(qzsim::find_array_by_name(m, "LD3_2"), nullptr);

    // The legacy array 2 goes with its disk's initialisation.
    ASSERT_EQ(qzsim::op_initialize_disk(&m, "D8", &events), 1);
    ASSERT_EQ(qzsim::op_delete_array(&m, "LD3_2", &events), 1);
    SimModel reread;
    bool normalised = false;
    ASSERT_EQ(qzsim::load_model(saved(m), kNow, &reread, &normalised), "");
    // Retired names are listed in the order they were removed, and the list survives a save and
    // reload.
    EXPECT_EQ(reread.retired_names, (std::vector<std::string>{"LD3", "LD2", "LD3_2"}));
    // The lowest free number is now 2, and LD2 is retired, so the array becomes LD2_2. The next
    // one, number 3, has LD3 and LD3_2 retired, so it gets LD3_3.
    EXPECT_EQ(create(&reread, r, &events).name, "LD2_2");
    EXPECT_EQ(create(&reread, r, &events).name, "LD3_3");
}

// The scenario can't hold a control character or a caret in a display
// name; names that arrive through the library are refused or mended.
TEST(DisplayNames, NamesTheScenarioCantHoldAreRefusedOrMended) {
    // A caret becomes an underscore. Escape, bell, newline and DEL each make the whole name
    // refused. A long name is cut to a shorter length rather than refused.
    struct Case {
        std::string given;
        int result;
        const char* kept;
    } cases[] = {
        {"Media", 1, "Media"},
        {"a^b", 1, "a_b"},
        {"\x1b[31mRED\a", 0, ""},
        {"line\nbreak", 0, ""},
        {"del\x7f", 0, ""},
        {std::string(45, 'x'), 1, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
    };
    for (const Case& c : cases) {
        SimModel m = fixture_model();
        std::vector<std::string> events;
        CreateRequest r = request(kTypeStripeMirror, 2, 1, {"D2", "D3"}, 100);
        r.name = c.given;
        std::string device;
        EXPECT_EQ(qzsim::op_create_array(&m, r, kNow, &device, &events), c.result) << c.given;
        // Only when the create succeeds is there a new array 3 whose display name can be checked.
        if (c.result == 1) {
            EXPECT_EQ(qzsim::find_array(m, 3)->display_name, c.kept);
        }
        // Renaming array 1 follows the same rule. A refusal leaves its display name empty, as the
        // fixture loaded it.
        EXPECT_EQ(qzsim::op_set_display_name(&m, "LD1", c.given), c.result) << c.given;
        EXPECT_EQ(qzsim::find_array(m, 1)->display_name, c.kept) << c.given;
    }
}

TEST(InitializeDisk, MakesAnInitialisedDiskWithAllItsSpaceFree) {
    // Initialising is refused for a member of a healthy array. It is also refused when the array
    // is OFFLINE but the layout holding the member is NORMAL, so the array's state alone doesn't
    // allow it. A member of a DEGRADED array can be initialised. Disk 8 takes its legacy array
    // with it, and that array's delete event comes first.
    struct Case {
        const char* what;
        std::function<void(SimModel&)> prepare;
        const char* disk;
        int result;
        std::vector<std::string> events;
    } cases[] = {
        {"uninitialised", [](SimModel&) {}, "D6", 1,
         {"1:ev[0]msg(1043) IN Disk initialized.(6)(0)(0)(0)(0)(0)(0)(0)"}},
        {"legacy: its array goes", [](SimModel&) {}, "D8", 1,
         {"1:ev[0]msg(1002) IN Array deleted.(2)(0)(0)(0)(0)(0)(0)(0)",
          "2:ev[0]msg(1043) IN Disk initialized.(8)(0)(0)(0)(0)(0)(0)(0)"}},
        {"a free disk again", [](SimModel&) {}, "D2", 1,
         {"1:ev[0]msg(1043) IN Disk initialized.(2)(0)(0)(0)(0)(0)(0)(0)"}},
        {"member of a degraded array", [](SimModel& m) { m.arrays[0].state = "DEGRADED"; }, "D1",
         1, {"1:ev[0]msg(1043) IN Disk initialized.(1)(0)(0)(0)(0)(0)(0)(0)"}},
        {"member of a healthy array", [](SimModel&) {}, "D1", 0, {}},
        {"member of a healthy layout of a failed array",
         [](SimModel& m) {
             m.arrays[0].state = "OFFLINE";
             m.arrays[0].layouts[0].state = "NORMAL";
         },
         "D1", 0, {}},
        {"unknown name", [](SimModel&) {}, "D99", 0, {}},
        {"empty name", [](SimModel&) {}, "", 0, {}},
    };
    for (const Case& c : cases) {
        SimModel m = fixture_model();
        c.prepare(m);
        const Json before = saved(m);
        std::vector<std::string> events;
        EXPECT_EQ(qzsim::op_initialize_disk(&m, c.disk, &events), c.result) << c.what;
        EXPECT_EQ(events, c.events) << c.what;
        // A refusal must leave the saved model unchanged.
        if (c.result != 1) {
            EXPECT_EQ(saved(m), before) << c.what;
            continue;
        }
        // On success the disk becomes a plain Disk with its whole size free, as one extent.
        const qzsim::SimDisk* d = qzsim::find_disk_by_name(m, c.disk);
        EXPECT_EQ(d->type, "Disk") << c.what;
        EXPECT_EQ(space(m, d->number).free_sectors, d->size_sectors) << c.what;
        EXPECT_EQ(space(m, d->number).largest_free_sectors, d->size_sectors) << c.what;
    }
}

TEST(InitializeDisk, LeavesAMissingMemberInTheArrayItLeft) {
    SimModel m = fixture_model();
    m.arrays[0].state = "DEGRADED";
    std::vector<std::string> events;
    ASSERT_EQ(qzsim::op_initialize_disk(&m, "D1", &events), 1);
    // Array 1 keeps its member slot, but the slot no longer points at a disk in the model and is
    // marked Fail. The layout still reports its 500 MB.
    const qzsim::SimMember& e = qzsim::find_array(m, 1)->layouts[0].members[0];
    EXPECT_EQ(qzsim::find_disk(m, e.disk), nullptr);
    EXPECT_EQ(e.error, "Fail");
    EXPECT_EQ(qzsim::layout_capacity(qzsim::find_array(m, 1)->layouts[0]), 500 * kMB);
}

// The exported calls, on the default scenario: the tool's argument words
// reach the model whole, and raw groups stay as they were.
class LifecycleCalls : public qzsim_test::SimFixture {
protected:
    // Builds the tool's table of names in 80-byte slots. The table is zero-filled, so each name
    // ends with a NUL, and any slots past the names stay empty. Names must be shorter than 80
    // characters, and count must be at least the number of names.
    static std::vector<char> slots(std::vector<const char*> names, size_t count) {
        std::vector<char> table(count * 80, 0);
        for (size_t i = 0; i < names.size(); ++i) strcpy(&table[i * 80], names[i]);
        return table;
    }
};

TEST_F(LifecycleCalls, CreateUnpacksTheToolsArguments) {
    Json doc = qzsim::default_scenario();
    // Room for a mirror of more than 2^32 MB, so the size needs its high word.
    doc["groups"][0]["disks"][3]["size_sectors"] = 0x300000000ull * 2048;
    doc["groups"][0]["disks"][4]["size_sectors"] = 0x300000000ull * 2048;
    write_scenario_json(doc);
    ControllerGroup g = group(1);
    std::vector<char> disks = slots({"D4", "D5"}, 256);
    std::vector<char> spares = slots({"D7"}, 4);
    // Filled with 'x', so a refused call is seen to write an empty string.
    char out[132];
    memset(out, 'x', sizeof out);
    const char name[] = "Archive volume";
    // Two disks, one spare, a size given as low word 1 and high word 2, and one set of two disks.
    // The spare is D7, which is a global spare, so the call is refused.
    EXPECT_EQ(KX_ApiCreateLogicalDevice(&g, kTypeStripeMirror, 2, 1, kCacheRead, kCreateScanArray, 0x00000001, 0x2,
                                        1, 2, disks.data(), spares.data(), name, 7, 20, 0, 0,
                                        0x89abcdefu, 0x01234567u, 0, out),
              0);  // disk 7 is a global spare
    EXPECT_STREQ(out, "");
    // The same call without spares succeeds. The size becomes 0x200000001 MB, shown below as that
    // many times 2048 sectors. The two id words combine into 0x0123456789abcdef. Only the first 7
    // characters of the name reach the model, and the priority is 20.
    EXPECT_EQ(KX_ApiCreateLogicalDevice(&g, kTypeStripeMirror, 2, 0, kCacheRead, kCreateScanArray, 0x00000001, 0x2,
                                        1, 2, disks.data(), nullptr, name, 7, 20, 0, 0,
                                        0x89abcdefu, 0x01234567u, 0, out),
              1);
    EXPECT_STREQ(out, "LD4");

    Json a = scenario()["groups"][0]["arrays"][3];
    EXPECT_EQ(a["number"], 4);
    EXPECT_EQ(a["id"], "0x0123456789abcdef");
    EXPECT_EQ(a["display_name"], "Archive");
    EXPECT_EQ(a["cache"], "R");
    EXPECT_EQ(a["scan"], true);
    EXPECT_EQ(a["layouts"][0]["raid_type"], "RAID1");
    EXPECT_EQ(a["layouts"][0]["size_sectors"], 0x200000001ull * 2048);
    EXPECT_EQ(a["task"]["priority"], 20);
    EXPECT_EQ(scenario()["groups"][0]["events"].back(),
              "1:ev[0]msg(1001) IN Array created.(4)(0)(0)(0)(0)(0)(0)(0)");

    // The spare table holds four names; a count beyond it is refused.
    std::vector<char> five = slots({"D6", "D7", "D8", "D1", "D2"}, 5);
    // A spare count of 5 is refused, even though the table passed here has five slots.
    EXPECT_EQ(KX_ApiCreateLogicalDevice(&g, kTypeStripeMirror, 2, 5, 0, 0, 10, 0, 1, 2, disks.data(),
                                        five.data(), "", 0, 0, 0, 0, 0, 0, 0, out),
              0);
}

TEST_F(LifecycleCalls, InitialiseTakesOneNameAndRefusesNone) {
    ControllerGroup g = group(1);
    // A null list of names is refused.
    EXPECT_EQ(KX_ApiInitializePhysicalDevice(&g, 1, nullptr, 0, 0, 1), 0);
    EXPECT_EQ(KX_ApiInitializePhysicalDevice(&g, 1, "D1", 0, 0, 1), 0);  // in the system mirror
    // D8 is the first success, so its event carries number 1.
    EXPECT_EQ(KX_ApiInitializePhysicalDevice(&g, 1, "D8", 0, 0, 1), 1);
    Json d8 = scenario()["groups"][0]["disks"][7];
    EXPECT_EQ(d8["type"], "Disk");
    EXPECT_EQ(scenario()["groups"][0]["events"].back(),
              "1:ev[0]msg(1043) IN Disk initialized.(8)(0)(0)(0)(0)(0)(0)(0)");
    // All or nothing over a list of names.
    std::vector<char> names = slots({"D6", "D3"}, 2);
    // One of the two disks can't be initialised, so neither is. The event count stays at 1.
    EXPECT_EQ(KX_ApiInitializePhysicalDevice(&g, 2, names.data(), 0, 0, 1), 0);
    EXPECT_EQ(scenario()["groups"][0]["events"].size(), 1u);
}

TEST_F(LifecycleCalls, RawGroupsSucceedWithoutChange) {
    // A group given only as config_text, with no disks or arrays.
    const std::string text = R"j({"groups": [{"group_id": 1, "config_text": "Done:"}]})j";
    write_scenario(text);
    ControllerGroup g = group(1);
    std::vector<char> disks = slots({"D1", "D2"}, 256);
    char out[132] = "x";
    uint8_t info[168] = {};
    // Info, create and initialise all answer 1 here, even with a null name list. The create's
    // output name is empty, and the scenario text stays byte for byte as written.
    EXPECT_EQ(KX_ApiGetCreateInfo(&g, kTypeStripeMirror, 2, 0, 0, 0, 0, 0, 1, 2, disks.data(), nullptr, 0, 0, 0,
                                  0, 0, 1, info),
              1);
    EXPECT_EQ(KX_ApiCreateLogicalDevice(&g, kTypeStripeMirror, 2, 0, 0, 0, 10, 0, 1, 2, disks.data(), nullptr,
                                        "", 0, 0, 0, 0, 0, 0, 0, out),
              1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(KX_ApiInitializePhysicalDevice(&g, 1, nullptr, 0, 0, 1), 1);
    EXPECT_EQ(scenario_text(), text);
}

}  // namespace
