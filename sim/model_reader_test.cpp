#include "sim/model_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim/default_scenario.h"
#include "sim/model_reader_check.h"
#include "sim/sim_test_support.h"

namespace {

using qzsim::Json;

std::filesystem::path source_root() {
    const char* source = getenv("QZADM_TEST_SOURCE");
    return source != nullptr ? std::filesystem::path(source)
                             : std::filesystem::path(__FILE__).parent_path().parent_path();
}

// Every scenario file the project ships or tests with.
std::vector<std::filesystem::path> scenario_files() {
    std::vector<std::filesystem::path> files;
    for (const char* dir : {"sim/presets", "tests/e2e/scenarios"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(source_root() / dir))
            if (entry.is_regular_file() && entry.path().extension() == ".json")
                files.push_back(entry.path());
    return files;
}

// A scenario of one model group whose disk and array are given.
std::string one_group(const std::string& disk, const std::string& array,
                      const std::string& group_keys = "") {
    return "{\"format\": 1, \"groups\": [{\"group_id\": 1, " + group_keys +
           "\"controllers\": [{\"number\": 0}], \"disks\": [" + disk + "], \"arrays\": [" + array +
           "]}]}";
}

const std::string kDisk = "{\"number\": 1, \"size_sectors\": 1000}";
const std::string kArray =
    "{\"number\": 1, \"layouts\": [{\"raid_type\": \"VOLUME\", \"members\": "
    "[{\"disk\": 1, \"offset\": 0, \"size\": 100}]}]}";

// The default scenario as the simulator writes it back once it was used:
// task starts settled, every model key written out.
std::string written_default() {
    Json doc = qzsim::default_scenario();
    qzsim::settle_task_starts(&doc, qzsim_test::kNow);
    for (Json& g : doc["groups"]) {
        qzsim::SimModel model;
        bool normalised = false;
        EXPECT_EQ(qzsim::load_model(g, qzsim_test::kNow, &model, &normalised), "");
        qzsim::save_model(model, &g);
    }
    return doc.dump(2);
}

TEST(QuickScenarioRead, AgreesWithTheDocumentPathOnEveryScenarioFile) {
    for (const auto& path : scenario_files()) {
        bool accepted = false;
        EXPECT_EQ(qzsim::quick_read_disagreement(qzsim_test::read_file(path.string()), &accepted), "")
            << path;
    }
}

// What a query meets most: files that the simulator wrote, and the
// benchmark's full groups. The quick reader must take them, and agree.
TEST(QuickScenarioRead, TakesWhatTheSimulatorWrites) {
    std::string full_disks, full_arrays;
    for (int d = 1; d <= 32; ++d)
        full_disks += (d > 1 ? ", " : "") + std::string("{\"number\": ") + std::to_string(d) +
                      ", \"size_sectors\": 976773168, \"model\": \"QZ Disk 1TB\"}";
    for (int a = 1; a <= 8; ++a) {
        std::string members;
        for (int e = 0; e < 4; ++e)
            members += (e > 0 ? ", " : "") + std::string("{\"disk\": ") +
                       std::to_string((a - 1) * 4 + e + 1) + ", \"offset\": 0, \"size\": 488386584}";
        full_arrays += (a > 1 ? ", " : "") + std::string("{\"number\": ") + std::to_string(a) +
                       ", \"display_name\": \"Volume\", \"layouts\": [{\"raid_type\": \"RAID5\", "
                       "\"first_count\": 1, \"second_count\": 4, \"members\": [" + members +
                       "]}], \"task\": {\"type\": \"CHECK\", \"start\": 1700000000, \"duration\": "
                       "100000000000}}";
    }
    const std::string texts[] = {
        written_default(),
        one_group(full_disks, full_arrays),
        // Keys of the records' own, kept with them; read keys that are also
        // their own; no task; decimal seconds; ids as hex texts.
        one_group("{\"number\": 1, \"smart\": {\"temperature\": 41}, \"blink_count\": 2, "
                  "\"id\": \"0x5000c50000a00001\", \"port_type\": \"0x10202\"}",
                  "{\"number\": 1, \"removed\": true, \"awaiting_rescan\": true, \"task\": null, "
                  "\"layouts\": [{\"raid_type\": \"VOLUME\", \"members\": [{\"disk\": 1, "
                  "\"size\": 9, \"note\": \"x\"}]}]}"),
        one_group(kDisk,
                  "{\"number\": 2, \"layouts\": [{\"raid_type\": \"RAID1\", \"first_count\": 1, "
                  "\"second_count\": 2, \"members\": [{\"disk\": 1, \"size\": 9}, {\"disk\": 7, "
                  "\"size\": 9, \"error\": \"Fail\"}]}], \"task\": {\"type\": \"REBUILD\", "
                  "\"start\": 1700000000, \"elapsed\": 12.5, \"duration\": 3600.0, \"paused\": "
                  "true}}",
                  "\"retired_names\": [\"LD1\"], \"seed\": 7, \"core_id\": \"0x2000001d2a004201\", "),
        // Records of a list that give their keys in other orders than the
        // record before, and keys of their own that begin like a model key.
        one_group("{\"number\": 1, \"model\": \"A\", \"serial\": \"S\"}, "
                  "{\"number\": 2, \"models\": 1, \"model\": \"B\", \"serial\": \"T\"}, "
                  "{\"serial\": \"U\", \"mode\": 2, \"number\": 3}",
                  kArray),
        // Spaces before a colon, after a record that gave the same keys
        // without them; a key too long to be compared with its colon.
        one_group("{\"number\": 1, \"model\": \"A\", \"power_management\": true}, "
                  "{\"number\" : 2, \"model\"\n:\"B\", \"power_management\" :false}",
                  kArray),
        // Whole numbers at the edges of what the model takes.
        one_group("{\"number\": -0, \"size_sectors\": 999999999999999999, \"rt\": -2147483648}",
                  "{\"number\": 1, \"layouts\": [{\"raid_type\": \"VOLUME\", \"members\": "
                  "[{\"disk\": 0, \"size\": 0}]}], \"task\": {\"type\": \"CHECK\", \"start\": "
                  "-100000000000, \"elapsed\": -0, \"duration\": 100000000000, \"priority\": 0}}"),
        // A raw group beside a model group, and none at all.
        "{\"groups\": [{\"config_text\": \"CD: 0\\nDone:\"}, " + one_group(kDisk, kArray).substr(25),
        "{\"format\": 1}",
    };
    for (const std::string& text : texts) {
        bool accepted = false;
        EXPECT_EQ(qzsim::quick_read_disagreement(text, &accepted), "") << text;
        EXPECT_TRUE(accepted) << text;
    }
}

// What the quick reader doesn't fully understand it leaves to the document
// path, which takes it or words its refusal as ever.
TEST(QuickScenarioRead, LeavesEverythingUnusualToTheDocumentPath) {
    const std::string texts[] = {
        // Texts of a model part with escapes or control characters.
        one_group("{\"number\": 1, \"model\": \"Q\\u005a\"}", kArray),
        one_group("{\"number\": 1, \"model\": \"a\\tb\"}", kArray),
        one_group("{\"number\": 1, \"smart\": {\"note\": \"a\\nb\"}}", kArray),
        // Repeated keys in a model part.
        one_group("{\"number\": 1, \"number\": 2}", kArray),
        one_group("{\"number\": 1, \"smart\": 1, \"smart\": 2}", kArray),
        "{\"groups\": [], \"groups\": []}",
        one_group(kDisk, kArray, "\"seed\": 1, \"seed\": 2, "),
        // Number forms and values that the model doesn't take.
        one_group("{\"number\": 1.0}", kArray),
        one_group("{\"number\": 1e0}", kArray),
        one_group("{\"number\": 1, \"size_sectors\": 1234567890123456789}", kArray),
        one_group("{\"number\": 1, \"size_sectors\": -5}", kArray),
        one_group("{\"number\": 1, \"size_sectors\": 1e3}", kArray),
        one_group("{\"number\": 2147483648}", kArray),
        one_group("{\"number\": 1, \"size_sectors\": 01}", kArray),
        one_group("{\"number\": -}", kArray),
        one_group(kDisk, "{\"number\": 1, \"task\": {\"type\": \"CHECK\", \"start\": "
                         "100000000001}, " + kArray.substr(14)),
        one_group("{\"number\": 1, \"id\": \"0xZZ\"}", kArray),
        one_group("{\"number\": 1, \"port_type\": 4294967296}", kArray),
        one_group("{\"number\": 1, \"write_cache\": 1}", kArray),
        one_group("{\"number\": 1, \"type\": \"Floppy\"}", kArray),
        one_group("{\"number\": 1, \"name\": \"a^b\"}", kArray),
        one_group("{\"size_sectors\": 1}", kArray),
        one_group(kDisk + ", " + kDisk, kArray),
        one_group(kDisk, "{\"number\": 1, \"layouts\": []}"),
        one_group(kDisk, "{\"number\": 1, \"layouts\": [{\"first_count\": 2, \"members\": "
                         "[{\"disk\": 1, \"size\": 1}]}]}"),
        one_group(kDisk, "{\"number\": 1, \"layouts\": [{\"members\": [{\"disk\": 1}]}]}"),
        one_group(kDisk, "{\"number\": 1, \"spares\": [1.5], " + kArray.substr(14)),
        one_group(kDisk, "{\"number\": 1, \"task\": {\"type\": \"\"}, " + kArray.substr(14)),
        one_group(kDisk, "{\"number\": 1, \"task\": {\"type\": \"CHECK\", \"duration\": -1}, " +
                             kArray.substr(14)),
        // A task that loads differently at every time.
        one_group(kDisk, "{\"number\": 1, \"task\": {\"type\": \"CHECK\", \"started_ago\": 5}, " +
                             kArray.substr(14)),
        // Model keys in a raw group; groups or a document of the wrong kind.
        "{\"groups\": [{\"disks\": [], \"config_text\": \"Done:\"}]}",
        "{\"groups\": [7]}",
        "{\"groups\": {}}",
        "[]",
        // Nesting beyond the limit in a record's own key.
        one_group("{\"number\": 1, \"smart\": [[[[[[[[[[[[1]]]]]]]]]]]}", kArray),
        // Not JSON at all.
        one_group(kDisk, kArray) + "}",
        one_group("{\"number\": 1, \"model\": \"A\"}, {\"number\": 2, \"model\" \"B\"}", kArray),
        one_group("{\"number\": 1, \"power_management\": true}, "
                  "{\"number\": 2, \"power_management\" \"x\": true}",
                  kArray),
        one_group("{\"number\": 1,}", kArray),
    };
    for (const std::string& text : texts) {
        bool accepted = true;
        EXPECT_EQ(qzsim::quick_read_disagreement(text, &accepted), "") << text;
        EXPECT_FALSE(accepted) << text;
    }
}

// Model texts are scanned a word at a time: a caret, which the
// configuration text can't carry, must be found at any offset of a word.
TEST(QuickScenarioRead, FindsACaretAtEveryOffsetOfAModelText) {
    for (size_t before = 0; before < 20; ++before) {
        const std::string model = std::string(before, 'a') + "^" + std::string(19 - before, 'z');
        const std::string text =
            one_group("{\"number\": 1, \"model\": \"" + model + "\"}", kArray);
        bool accepted = true;
        EXPECT_EQ(qzsim::quick_read_disagreement(text, &accepted), "") << text;
        EXPECT_FALSE(accepted) << text;
        Json doc;
        qzsim::CheckedModels models;
        EXPECT_NE(qzsim::parse_scenario_text(text, &doc, &models), "") << text;
    }
}

// The quick reader checks the rest of the document as the document path
// does: a fault outside the model keys is refused all the same.
TEST(QuickScenarioRead, ChecksTheRestOfTheDocument) {
    const std::string texts[] = {
        one_group(kDisk, kArray, "\"os_devices\": {\"1\": \"a^b\"}, "),
        one_group(kDisk, kArray, "\"machine\": 5, "),
        one_group(kDisk, kArray, "\"events\": [\"a\\tb\"], "),
        "{\"core_instances_result\": \"one\", " + one_group(kDisk, kArray).substr(1),
    };
    for (const std::string& text : texts) {
        Json doc;
        qzsim::CheckedModels models;
        EXPECT_FALSE(qzsim::read_query_scenario_text(text, &doc, &models)) << text;
        EXPECT_NE(qzsim::parse_scenario_text(text, &doc, &models), "") << text;
    }
}

}  // namespace
