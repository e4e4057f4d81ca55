// The model's JSON form and its text held to files written from them:
// every scenario the project ships loads, saves and renders as recorded,
// and every refused value of every field is refused with the same words.
// QZADM_UPDATE_GOLDENS=1 rewrites the files from the code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/model/model.h"
#include "sim/sim_test_support.h"

namespace {

using qzsim::Json;
using qzsim_test::kNow;
using qzsim_test::read_file;

std::filesystem::path source_root() {
    const char* source = getenv("QZADM_TEST_SOURCE");
    return source != nullptr ? std::filesystem::path(source)
                             : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

void expect_golden(const char* name, const std::string& text) {
    const std::string path = (source_root() / "sim" / "model" / "testdata" / name).string();
    if (getenv("QZADM_UPDATE_GOLDENS") != nullptr) qzsim_test::write_file(path, text);
    const std::string want = read_file(path);
    EXPECT_EQ(want, text) << name << " differs from what the model gives";
}

bool has_model(const Json& group) {
    return group.contains("controllers") || group.contains("disks") || group.contains("arrays");
}

// Every group with a model, of the presets and the end-to-end scenarios.
std::vector<std::filesystem::path> scenario_files() {
    std::vector<std::filesystem::path> files;
    for (const char* dir : {"sim/presets", "tests/e2e/scenarios"})
        for (const auto& entry : std::filesystem::directory_iterator(source_root() / dir))
            if (entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The group saved after loading, and its configuration text.
std::string saved_and_rendered(const Json& group) {
    qzsim::SimModel model;
    bool normalised = false;
    const std::string why = qzsim::load_model(group, kNow, &model, &normalised);
    if (!why.empty()) return "refused: " + why + "\n";
    Json saved = group;
    qzsim::save_model(model, &saved);
    const Json* os = group.contains("os_devices") ? &group["os_devices"] : nullptr;
    return saved.dump(1) + "\n-- configuration --\n" + qzsim::render_config(model, os, kNow);
}

TEST(ModelGoldens, EveryShippedScenarioSavesAndRendersAsRecorded) {
    std::string out;
    for (const auto& file : scenario_files()) {
        const Json scenario = Json::parse(read_file(file.string()));
        if (!scenario.contains("groups")) continue;
        for (size_t i = 0; i < scenario["groups"].size(); ++i) {
            const Json& group = scenario["groups"][i];
            if (!has_model(group)) continue;
            out += "== " + file.parent_path().filename().string() + "/" + file.filename().string() +
                   " groups[" + std::to_string(i) + "]\n" + saved_and_rendered(group);
        }
    }
    expect_golden("shipped_scenarios.golden", out);
}

// The records of a group that has each kind, and the keys a record may
// hold besides those it is saved with.
struct Record {
    const char* pointer;
    std::vector<const char*> optional_keys;
};

// Values of every JSON type and the edges of the model's ranges.
const char* const kValues[] = {
    "\"x\"", "\"\"", "\"a^b\"", "\"0x10\"", "\"0x1ffffffff\"", "true", "null", "{}", "[]", "[1]",
    "[\"a\"]", "0", "-1", "1.5", "33", "101", "4294967296", "-2147483649", "100000000001",
    "-100000000001", "18446744073709551615",
};

// The reason a group is refused, or the value the key at `at` is saved with.
std::string loaded_as(const Json& group, const Json::json_pointer& at) {
    qzsim::SimModel model;
    bool normalised = false;
    const std::string why = qzsim::load_model(group, kNow, &model, &normalised);
    if (!why.empty()) return why;
    Json saved = group;
    qzsim::save_model(model, &saved);
    return "saved as " + (saved.contains(at) ? saved[at].dump() : std::string("(absent)"));
}

TEST(ModelGoldens, EveryFieldRefusesWhatItCantHoldInTheSameWords) {
    const Json scenario = Json::parse(read_file((source_root() / "sim/presets/transform.json").string()));
    const Json base = scenario["groups"][0];
    const Record records[] = {
        {"", {"core_id", "retired_names"}},
        {"/controllers/0", {}},
        {"/disks/0", {"blink_phase", "blink_count"}},
        {"/arrays/0", {"removed"}},
        {"/arrays/0/layouts/0", {"state", "size_sectors"}},
        {"/arrays/0/layouts/0/members/0", {"error"}},
        {"/arrays/2/task", {"start", "elapsed", "paused", "unlink_when_done", "linked", "started_ago"}},
    };
    std::string out;
    for (const Record& rec : records) {
        Json saved = base;
        qzsim::SimModel model;
        bool normalised = false;
        ASSERT_EQ(qzsim::load_model(base, kNow, &model, &normalised), "");
        qzsim::save_model(model, &saved);
        std::vector<std::string> keys(rec.optional_keys.begin(), rec.optional_keys.end());
        for (const auto& field : saved.at(Json::json_pointer(rec.pointer)).items())
            if (!field.value().is_array()) keys.push_back(field.key());
        for (const std::string& key : keys) {
            const Json::json_pointer at(std::string(rec.pointer) + "/" + key);
            std::vector<std::pair<std::string, Json>> cases;
            Json without = base;
            if (without.contains(at)) without.at(at.parent_pointer()).erase(key);
            cases.emplace_back("(absent)", without);
            for (const char* value : kValues) {
                Json changed = base;
                changed[at] = Json::parse(value);
                cases.emplace_back(value, changed);
            }
            for (const auto& [value, group] : cases) {
                out += std::string(rec.pointer) + "/" + key + " = " + value + ": " +
                       loaded_as(group, at) + "\n";
            }
        }
    }
    expect_golden("refused_values.golden", out);
}

}  // namespace
