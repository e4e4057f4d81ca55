/*
 * Tests scenario path resolution, creation of a missing file from the default, validation of bad
 * documents, the fatal one-line error, atomic writes and locking. Several tests fork children that
 * call exported KX_ functions or append_event_log_record, each of which goes through the locked
 * scenario file. The parent then inspects the file the children left behind. The tests work in the
 * fixture's dir_ with the scenario at state_.
 */
#include "sim/scenario.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <set>

#include "sim/default_scenario.h"
#include "sim/exports.h"
#include "sim/host_facts.h"
#include "sim/sim_test_support.h"

namespace {

using qzsim::Json;
using qzsim_test::EnvVar;
using qzsim_test::read_file;
using qzsim_test::SimFixture;
using qzsim_test::write_file;

// Each case sets all three variables. The last case shows that empty values are skipped like unset
// ones, all the way down to HOME.
TEST(ScenarioPath, FollowsTheEnvironmentInOrder) {
    struct Case {
        const char* state;
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/s/sim.json", "/x", "/h", "/s/sim.json"},
        {nullptr, "/x", "/h", "/x/qzadm/simulator.json"},
        {nullptr, nullptr, "/h", "/h/.local/state/qzadm/simulator.json"},
        {"", "", "/h", "/h/.local/state/qzadm/simulator.json"},  // empty counts as unset
    };
    for (const Case& c : cases) {
        EnvVar state("QZADM_SIM_STATE", c.state);
        EnvVar xdg("XDG_STATE_HOME", c.xdg);
        EnvVar home("HOME", c.home);
        EXPECT_EQ(qzsim::scenario_path(), c.expected);
    }
}

// None of a/b exists yet. The first API call must create the directories and write the default
// scenario.
TEST_F(SimFixture, MissingFileIsCreatedFromTheDefaultWithItsDirectories) {
    const std::string nested = dir_ + "/a/b/sim.json";
    EnvVar state("QZADM_SIM_STATE", nested.c_str());
    ControllerGroup table[8]{};
    int count = 0;
    EXPECT_EQ(KX_APIGetCoreInstances(table, sizeof table, &count, 0, 0), 1);
    EXPECT_EQ(count, 1);
    Json written = Json::parse(read_file(nested));
    // The default's relative task start is settled against the clock.
    Json expected = qzsim::default_scenario();
    // The expected file is the default with its task's started_ago settled by hand to start = kNow
    // - 600, just as settle_task_starts does on load.
    Json& task = expected["groups"][0]["arrays"][1]["task"];
    task.erase("started_ago");
    task["start"] = qzsim_test::kNow - 600;
    EXPECT_EQ(written, expected);
}

// Each text breaks exactly one rule: a fixed-key type, a group field, a scripted result or buffer,
// or a model check reached through load_model. The default scenario must pass.
TEST(ScenarioValidation, RefusesDocumentsWithWrongFixedKeys) {
    const char* cases[] = {
        "[]",
        R"j({"format": "1"})j",
        R"j({"core_instances_result": 1.5})j",
        R"j({"platform_fails": 0})j",
        R"j({"drivers": {"qzraid.sys": 5}})j",
        R"j({"message_table": [[1001]]})j",
        R"j({"event_log": [1]})j",
        R"j({"groups": {}})j",
        R"j({"groups": [{"group_id": -1}]})j",
        R"j({"groups": [{"config_text": []}]})j",
        R"j({"groups": [{"config_text": "x", "events": "e"}]})j",
        R"j({"groups": [{"config_text": "x", "results": {"KX_ApiRescan": [{"result": "1"}]}}]})j",
        R"j({"groups": [{"config_text": "x", "results": {"KX_ApiGetCreateInfo": [{"max_mb": -2}]}}]})j",
        R"j({"groups": [{"config_text": "x", "buffers": {"D1": {"0x400e": "0g"}}}]})j",
        R"j({"groups": [{"config_text": "x", "os_devices": {"1": 3}}]})j",
        // model groups are checked too
        R"j({"groups": [{"disks": [{"number": 1, "type": "Core"}]}]})j",
        R"j({"groups": [{"disks": [{"number": 1}, {"number": 1}]}]})j",
        R"j({"groups": [{"arrays": [{"number": 1, "layouts": [{"first_count": 1, "second_count": 2,
            "members": [{"disk": 1, "size": 10}]}]}]}]})j",
        R"j({"groups": [{"arrays": [{"number": 1, "layouts": []}]}]})j",
    };
    for (const char* text : cases) {
        Json doc = Json::parse(text);
        EXPECT_NE(qzsim::validate_scenario(doc), "") << text;
    }
    EXPECT_EQ(qzsim::validate_scenario(qzsim::default_scenario()), "");
}

// Both a parse error and a validation error must end the process with status 1, print a single
// line with the fixed prefix, and leave the file's bytes unchanged. stdout is redirected inside
// the death-test child so that the line can be counted, and _exit(9) marks a failed redirect.
TEST_F(SimFixture, InvalidFileEndsTheProcessWithOneLineAndIsNotOverwritten) {
    const std::string cases[] = {"{ not json", R"j({"groups": 3})j"};
    for (const std::string& text : cases) {
        write_scenario(text);
        const std::string out = dir_ + "/stdout.txt";
        EXPECT_EXIT(
            {
                if (freopen(out.c_str(), "w", stdout) == nullptr) _exit(9);
                ControllerGroup g = group(1);
                char buffer[64];
                KX_ApiGetCoreConfigString(&g, buffer, sizeof buffer, 0, 0, 1);
                _exit(0);
            },
            ::testing::ExitedWithCode(1), "");
        std::string printed = read_file(out);
        EXPECT_EQ(printed.rfind("Error: simulator scenario " + state_ + " is not valid: ", 0), 0u)
            << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_EQ(scenario_text(), text);
    }
}

// The stale PATH.tmp is truncated and renamed over, so no temporary remains afterwards.
TEST_F(SimFixture, WriteReplacesAStaleTemporaryAndLeavesNone) {
    write_file(state_ + ".tmp", "half a scenario from a killed writer");
    Json doc = {{"format", 1}, {"groups", Json::array()}};
    std::string reason;
    ASSERT_TRUE(qzsim::write_scenario_file(state_, doc, &reason)) << reason;
    EXPECT_EQ(scenario(), doc);
    EXPECT_FALSE(std::filesystem::exists(state_ + ".tmp"));
}

// Raw text is compared, so any rewrite would show, even one with equal content but different
// formatting.
TEST_F(SimFixture, ReadOnlyCallsLeaveTheFileUntouched) {
    write_scenario(R"j({"groups": [{"group_id": 4, "config_text": "Done:", "os_devices": {"1": "Disk1"}}]})j");
    const std::string before = scenario_text();
    ControllerGroup g = group(4);
    char name[32];
    char buffer[64];
    EXPECT_EQ(KX_ApiArrayToOsDevice(&g, 1, name), 1);
    EXPECT_EQ(KX_ApiGetCoreConfigString(&g, buffer, sizeof buffer, 0, 0, 1), 1);
    EXPECT_EQ(KX_ApiRescan(&g, 0, 1), 1);
    EXPECT_EQ(scenario_text(), before);
}

// A process holding the lock keeps every other call waiting.
TEST_F(SimFixture, CallsWaitForTheLock) {
    write_scenario(R"j({"groups": [{"group_id": 1, "config_text": "Done:", "events": ["1:x[0]x(1) IN A.(0)(0)(0)(0)(0)(0)(0)(0)"]}]})j");
    // The parent holds the same flock that a Transaction takes, so the child's call must block in
    // the Transaction constructor.
    int lock_fd = open((state_ + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lock_fd, 0);
    ASSERT_EQ(flock(lock_fd, LOCK_EX), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ControllerGroup g = group(1);
        uint8_t buffer[8192];
        uint32_t sequence = 0;
        _exit(KX_ApiGetUserMessage(&g, buffer, 4096, &sequence, 1) == 53 ? 0 : 1);
    }
    // After 300 ms the child must still be waiting, and its event must still be queued in the
    // file.
    usleep(300 * 1000);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the call did not wait for the lock";
    EXPECT_EQ(scenario()["groups"][0]["events"].size(), 1u);
    // Releasing the lock lets the child consume the event. The child exits 0 only if the call
    // returned 53.
    flock(lock_fd, LOCK_UN);
    close(lock_fd);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(scenario()["groups"][0]["events"].empty());
}

// Several processes change the same file at once: every event is delivered
// exactly once and every event log record is kept.
TEST_F(SimFixture, ConcurrentWritersLoseNoUpdate) {
    // There are 60 events and each of the 4 children takes 15. Because every call is serialized by
    // the lock, equal multisets prove that no event was lost or delivered twice. The event log
    // must end with all 60 appended records.
    constexpr int kChildren = 4;
    constexpr int kCallsEach = 15;
    Json doc = {{"groups", Json::array({{{"group_id", 1}, {"config_text", "Done:"},
                                         {"events", Json::array()}}})}};
    for (int i = 0; i < kChildren * kCallsEach; ++i)
        doc["groups"][0]["events"].push_back(std::to_string(i) + ":x[0]x(1) IN E.(" +
                                             std::to_string(i) + ")(0)(0)(0)(0)(0)(0)(0)");
    write_scenario_json(doc);

    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ControllerGroup g = group(1);
            std::string got;
            for (int i = 0; i < kCallsEach; ++i) {
                uint8_t buffer[8192];
                uint32_t sequence = 0;
                if (KX_ApiGetUserMessage(&g, buffer, 4096, &sequence, 1) != 53) _exit(2);
                char text[4096];
                kx_w_to_s_copy(text, buffer);
                got += std::string(text) + "\n";
                // The first two bytes hold the child and call index, so every record differs from
                // the others.
                uint8_t record[44] = {static_cast<uint8_t>(c), static_cast<uint8_t>(i)};
                if (!qzsim::append_event_log_record(record, sizeof record)) _exit(3);
            }
            write_file(dir_ + "/got" + std::to_string(c), got);
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::multiset<std::string> delivered;
    for (int c = 0; c < kChildren; ++c) {
        std::istringstream in(read_file(dir_ + "/got" + std::to_string(c)));
        for (std::string line; std::getline(in, line);) delivered.insert(line);
    }
    std::multiset<std::string> expected;
    for (const Json& e : doc["groups"][0]["events"]) expected.insert(e.get<std::string>());
    EXPECT_EQ(delivered, expected);
    Json after = scenario();
    EXPECT_TRUE(after["groups"][0]["events"].empty());
    EXPECT_EQ(after["event_log"].size(), static_cast<size_t>(kChildren * kCallsEach));
}

// Checks that read_host_facts takes each fixed key from the scenario. With event_log_device false,
// append_event_log_record must refuse the record.
TEST_F(SimFixture, HostFactsComeFromTheScenario) {
    write_scenario(R"j({"system_array": 2, "platform_fails": true,
        "drivers": {"qzraid.sys": "5.2.0.17"}, "computer_name": "H", "event_log_device": false,
        "groups": [
          {"group_id": 1, "config_text": ["LD: 0 ST: NORMAL ID: 0x1 NM: A OSN: x RT: 2 HD: 4 SI: 0x0 LD: 1 ST: NORMAL ID: 0x1 NM: A OSN: x RT: 2 HD: 4 Done:"]},
          {"group_id": 2, "arrays": [
            {"number": 1, "layouts": [{"raid_type": "VOLUME", "members": [{"disk": 1, "size": 8}]}]},
            {"number": 2, "hidden": true, "layouts": [{"raid_type": "VOLUME", "members": [{"disk": 1, "offset": 8, "size": 8}]}]}]}]})j");
    qzsim::HostFacts facts;
    ASSERT_TRUE(qzsim::read_host_facts(&facts));
    EXPECT_TRUE(facts.platform_fails);
    EXPECT_EQ(facts.system_array, 2);
    EXPECT_EQ(facts.drivers, (std::map<std::string, std::string>{{"qzraid.sys", "5.2.0.17"}}));
    EXPECT_EQ(facts.computer_name, "H");
    EXPECT_FALSE(facts.event_log_device);
    EXPECT_EQ(facts.array_numbers, (std::vector<int>{4, 1}));
    uint8_t record[4] = {0xab, 0, 1, 2};
    EXPECT_FALSE(qzsim::append_event_log_record(record, sizeof record));
}

TEST_F(SimFixture, EventLogRecordsAreKeptAsHex) {
    write_scenario(R"j({"groups": []})j");
    // Records are stored as lowercase hex, two digits per byte, so ab 00 01 2f becomes "ab00012f".
    uint8_t record[4] = {0xab, 0, 1, 0x2f};
    EXPECT_TRUE(qzsim::append_event_log_record(record, sizeof record));
    EXPECT_EQ(scenario()["event_log"], Json::array({"ab00012f"}));
}

}  // namespace

namespace {

// Writers killed at random moments never leave a torn scenario, and their
// temporary files never pile up: at most the one fixed PATH.tmp remains.
TEST_F(SimFixture, KilledWritersLeaveAWholeFile) {
    // Each round forks a child that appends records until SIGKILL hits it mid-transaction. The
    // file must still parse, its record count must never shrink, and only the scenario, its lock
    // and its temporary may sit in the directory.
    write_scenario(R"j({"groups": [{"group_id": 1, "config_text": "Done:"}]})j");
    size_t records_before = 0;
    for (int round = 0; round < 12; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (;;) {
                uint8_t record[44] = {1, 2, 3};
                qzsim::append_event_log_record(record, sizeof record);
            }
        }
        // The delay grows from 2.0 ms to 20.7 ms over the 12 rounds, so kills land at varying
        // points of a write.
        usleep(static_cast<useconds_t>(2000 + round * 1700));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);

        Json after;
        ASSERT_NO_THROW(after = scenario()) << "torn scenario after round " << round;
        const size_t records = after.value("event_log", Json::array()).size();
        EXPECT_GE(records, records_before);
        records_before = records;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "sim.json" || name == "sim.json.lock" || name == "sim.json.tmp")
                << "left behind: " << name;
        }
    }
    // At least one append must have been committed, otherwise the rounds never tested a write.
    EXPECT_GT(records_before, 0u);
}

}  // namespace
