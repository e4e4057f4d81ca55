/*
 * Tests for the simulator's scenario file: where it lives, which documents it refuses and with
 * what one-line fault, how calls lock it against other processes, and how it is replaced so that
 * no reader sees a torn file. Most tests use SimFixture. They write the scenario at state_ with
 * write_scenario, drive the simulator through the exported KX_ calls, then read the file back to
 * see what changed. Cross-process tests fork children and hold state_ + ".lock" with flock, shared
 * or exclusive, to check which calls wait and which go ahead. Children leave with _exit so the
 * forked copy does not run the parent's gtest teardown.
 */
#include "sim/state/scenario.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <set>

#include "sim/state/default_scenario.h"
#include "sim/exports/exports.h"
#include "sim/state/host_facts.h"
#include "sim/sim_test_support.h"

namespace {

using qzsim::Json;
using qzsim_test::EnvVar;
using qzsim_test::read_file;
using qzsim_test::SimFixture;
using qzsim_test::write_file;

// QZADM_SIM_STATE is taken as the whole path. Failing that, XDG_STATE_HOME gets
// "/qzadm/simulator.json" appended, and failing both, HOME gets
// "/.local/state/qzadm/simulator.json". A nullptr entry expects the next source to be used, and
// the last case shows an empty value falls through the same way.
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

// A transaction begun while another is open, on another scenario, keeps
// to its own path, and leaves the other's alone.
TEST_F(SimFixture, NestedTransactionsKeepTheirOwnPaths) {
    // Both files hold the same text, so the two transactions can differ only in their paths.
    const std::string text = R"j({"groups": [{"group_id": 1, "config_text": "Done:"}]})j";
    const std::string other = dir_ + "/other.json";
    write_scenario(text);
    write_file(other, text);
    {
        // The outer transaction begins before QZADM_SIM_STATE is changed. The checks below show
        // its path is fixed when it begins and is not looked up again later.
        qzsim::Transaction outer(qzsim::Access::kQuery);
        {
            EnvVar state("QZADM_SIM_STATE", other.c_str());
            qzsim::Transaction inner(qzsim::Access::kQuery);
            EXPECT_EQ(inner.path(), other);
            EXPECT_EQ(outer.path(), state_);
        }
        EXPECT_EQ(outer.path(), state_);
    }
    // Once both have ended and the inner EnvVar is gone, a new transaction resolves to state_
    // again, so the inner one left no path behind it.
    qzsim::Transaction next(qzsim::Access::kQuery);
    EXPECT_EQ(next.path(), state_);
}

TEST_F(SimFixture, MissingFileIsCreatedFromTheDefaultWithItsDirectories) {
    // The a/b directories do not exist yet. The first exported call must create them and then
    // write the default scenario there.
    const std::string nested = dir_ + "/a/b/sim.json";
    EnvVar state("QZADM_SIM_STATE", nested.c_str());
    ControllerGroup table[8]{};
    int count = 0;
    // sizeof table is the byte size of eight entries. The call returns 1 and reports the one group
    // the default holds.
    EXPECT_EQ(KX_APIGetCoreInstances(table, sizeof table, &count, 0, 0), 1);
    EXPECT_EQ(count, 1);
    Json written = Json::parse(read_file(nested));
    // The default's relative task start is settled against the clock.
    Json expected = qzsim::default_scenario();
    // The default gives this task a started_ago offset. The written file holds an absolute start
    // of kNow - 600 in its place, so later reads do not drift with the clock.
    Json& task = expected["groups"][0]["arrays"][1]["task"];
    task.erase("started_ago");
    task["start"] = qzsim_test::kNow - 600;
    EXPECT_EQ(written, expected);
}

TEST(ScenarioValidation, RefusesDocumentsWithWrongFixedKeys) {
    // Each case breaks one rule about a fixed key's type or range, or, for model groups, a
    // duplicate disk number, a member count that disagrees, or an empty layout list. Every one
    // must yield a non-empty reason. The default scenario, checked last, must yield "".
    const char* cases[] = {
        "[]",
        R"j({"format": "1"})j",
        R"j({"core_instances_result": 1.5})j",
        R"j({"platform_fails": 0})j",
        R"j({"drivers": {"qzraid.sys": 5}})j",
        R"j({"message_table": [[1001]]})j",
        R"j({"event_log": [1]})j",
        // a valid message table does not end the checks before the log's
        R"j({"message_table": [[1001, 2]], "event_log": [1]})j",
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

// A file that is not a valid scenario fails the call with the fault's one
// line, is not overwritten, and leaves the process running.
TEST_F(SimFixture, InvalidFileFailsTheCallAndIsNotOverwritten) {
    // One case is a JSON syntax error and the other a wrong type for groups. Both must take the
    // same refusal path.
    const std::string cases[] = {"{ not json", R"j({"groups": 3})j"};
    for (const std::string& text : cases) {
        write_scenario(text);
        ControllerGroup g = group(1);
        char buffer[64];
        // A refused scenario makes the exported call return 0 instead of answering.
        EXPECT_EQ(KX_ApiGetCoreConfigString(&g, buffer, sizeof buffer, 0, 0, 1), 0) << text;
        const std::string fault = taken_fault();
        // rfind with position 0 only matches at the start, so this checks that the fault begins
        // with the prefix naming the file.
        EXPECT_EQ(fault.rfind("simulator scenario " + state_ + " is not valid: ", 0), 0u) << fault;
        EXPECT_EQ(fault.find('\n'), std::string::npos) << fault;
        // Reading the fault clears it, so a second read gives "".
        EXPECT_EQ(taken_fault(), "") << "a fault is taken once";
        // The bad text is still there byte for byte: the refusal does not replace it with the
        // default.
        EXPECT_EQ(scenario_text(), text);
    }
}

// A model group of one disk and one array, with `disk`, `array` and `task`
// merged into their records.
std::string model_scenario(const Json& disk, const Json& array, const Json& task = nullptr) {
    // The base record is disk 1 with 100 sectors, and array 1 with one VOLUME layout holding 50 of
    // disk 1. Json::update overwrites or adds the given keys, so {{"model", "M\nPD: 9"}} adds a
    // model to disk 1 and changes nothing else.
    Json d = {{"number", 1}, {"size_sectors", 100}};
    if (disk.is_object()) d.update(disk);
    Json a = {{"number", 1},
              {"layouts", Json::array({{{"raid_type", "VOLUME"},
                                        {"members", Json::array({{{"disk", 1}, {"size", 50}}})}}})}};
    if (array.is_object()) a.update(array);
    // A null task, the default, leaves the array without a task key.
    if (!task.is_null()) a["task"] = task;
    return Json{{"groups", Json::array({{{"group_id", 1}, {"disks", {d}}, {"arrays", {a}}}})}}.dump();
}

// nested(3) gives "[[[]]]". nested(50000) is far past the 16-level limit, and its fault still
// points at column 17, where the 17th '[' opens.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Hostile scenario files: each is refused by the simulator's own read path
// with one fault in the scenario's terms (the key, what it must be,
// what it holds), and is left as it was.
TEST_F(SimFixture, HostileScenariosAreRefusedWithOneLineInTheScenariosTerms) {
    // Each text reaches the simulator through an exported call, not through validate_scenario
    // directly. The reason is matched in full, so a change to any wording or position breaks this
    // test.
    struct Case {
        const char* what;
        std::string text;
        std::string reason;  // what the error line says after "is not valid: "
    } cases[] = {
        {"deep nesting", nested(50000),
         "lists and objects nest deeper than 16 levels at line 1, column 17"},
        {"deep objects", "{\"own\": " + std::string(20, '{'),
         "lists and objects nest deeper than 16 levels at line 1, column 24"},
        {"huge number", "{\"format\": 1,\n \"own\": 1e400}",
         "the number 1e400 at line 2, column 9 is out of range"},
        {"syntax", "{ not json", "JSON syntax error at line 1, column 4: found 'o', expected string literal"},
        {"cut short", "{\"groups\": [", "JSON syntax error at line 1, column 13: found the end of the file, expected '[', '{', or a literal"},
        {"wrong type", R"j({"format": "1"})j", "format is not a whole number: found the text \"1\""},
        {"wrong group id", R"j({"groups": [{"group_id": -1}]})j",
         "groups[0].group_id is not an unsigned 32-bit number: found -1"},
        {"started_ago huge", model_scenario({}, {}, {{"type", "CHECK"}, {"started_ago", 1e300}}),
         "groups[0].arrays[0].task.started_ago is not a number of seconds from 0 to 100000000000: found 1e+300"},
        {"start minimal", model_scenario({}, {}, {{"type", "CHECK"}, {"start", INT64_MIN}}),
         "groups[0].arrays[0].task.start is not a whole number of seconds within 100000000000 of 0: found -9223372036854775808"},
        {"duration negative", model_scenario({}, {}, {{"type", "CHECK"}, {"start", 0}, {"duration", -5}}),
         "groups[0].arrays[0].task.duration is not a number of seconds from 0 to 100000000000: found -5"},
        {"elapsed huge", model_scenario({}, {}, {{"type", "CHECK"}, {"start", 0}, {"elapsed", 1e200}}),
         "groups[0].arrays[0].task.elapsed is not a number of seconds from 0 to 100000000000: found 1e+200"},
        {"NUL in a display name", model_scenario({}, {{"display_name", std::string("a\0b", 3)}}),
         "groups[0].arrays[0].display_name holds a control character: found the text \"a\\x00b\""},
        {"line break in a disk model", model_scenario({{"model", "M\nPD: 9"}}, {}),
         "groups[0].disks[0].model holds a control character: found the text \"M\\x0aPD: 9\""},
        {"tab in a disk serial", model_scenario({{"serial", "S\t1"}}, {}),
         "groups[0].disks[0].serial holds a control character: found the text \"S\\x091\""},
        {"escape in an event", R"j({"groups": [{"config_text": "Done:", "events": ["\u001b[31m"]}]})j",
         "groups[0].events[0] holds a control character: found the text \"\\x1b[31m\""},
        {"delete in computer_name", R"j({"computer_name": "H\u007f"})j",
         "computer_name holds a control character: found the text \"H\\x7f\""},
        {"control character in a key", R"j({"drivers": {"a\u0007": "1"}})j",
         "the key \"a\\x07\" in drivers holds a control character"},
        {"caret in a display name", model_scenario({}, {{"display_name", "a^b"}}),
         "groups[0].arrays[0].display_name holds a \"^\", which the configuration text can't carry: found the text \"a^b\""},
        {"caret in an OS name", R"j({"groups": [{"os_devices": {"1": "Disk^1"}}]})j",
         "groups[0].os_devices.1 holds a \"^\", which the configuration text can't carry: found the text \"Disk^1\""},
    };
    // For each hostile text, the call fails with 0, the fault is exactly the prefix plus the
    // reason, and the file is left as written.
    for (const Case& c : cases) {
        write_scenario(c.text);
        ControllerGroup g = group(1);
        char buffer[64];
        EXPECT_EQ(KX_ApiGetCoreConfigString(&g, buffer, sizeof buffer, 0, 0, 1), 0) << c.what;
        EXPECT_EQ(taken_fault(), "simulator scenario " + state_ + " is not valid: " + c.reason)
            << c.what;
        EXPECT_EQ(scenario_text(), c.text) << c.what;
    }
}

// What the limits leave alone: nesting up to the limit, brackets and
// control-character escapes inside texts, the multi-line raw texts.
TEST(ScenarioValidation, AcceptsWhatTheLimitsAllow) {
    // Depth 15 inside the document is 16 levels, right at the limit that the deep cases above
    // exceed. Brackets inside a string do not count. Raw texts may hold \n, \r\n and tabs, unlike
    // names. Non-ASCII names pass, and start -100000000000 and elapsed 100000000000 sit on the
    // ends of their ranges.
    const std::string cases[] = {
        "{\"own\": " + nested(15) + "}",
        R"j({"own": "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[ \"{{{{{{{{{{{{{{{{{{{{{{"})j",
        R"j({"groups": [{"config_text": ["CD: 0\nDone:\n", "Done:\r\n"], "stats_text": "a\tb\n",
             "results": {"KX_ApiGetCoreConfigString": [{"text": "PD: 0\nDone:\n"}]}}]})j",
        model_scenario({{"model", "caf\u00e9"}}, {}, {{"type", "CHECK"}, {"start", -100000000000},
                                                       {"elapsed", 100000000000}}),
    };
    for (const std::string& text : cases) {
        Json doc;
        // parse_scenario_text returns "" when the text is accepted.
        EXPECT_EQ(qzsim::parse_scenario_text(text, &doc), "") << text;
    }
}

TEST_F(SimFixture, ScenarioLargerThanTheLimitIsRefused) {
    // The braces take two bytes, so size - 2 + extra spaces makes the file exactly
    // kMaxScenarioBytes long when extra is 0, and one byte longer when extra is 1.
    const std::string padding(qzsim::kMaxScenarioBytes, ' ');
    for (size_t extra : {0, 1}) {
        // "{}" plus padding: exactly the limit, then one byte more.
        write_scenario("{" + padding.substr(0, padding.size() - 2 + extra) + "}");
        Json doc;
        std::string reason;
        // load_scenario_file returns 1 on a successful load and -1 on a refusal. The reason is set
        // only for the refusal.
        EXPECT_EQ(qzsim::load_scenario_file(state_, &doc, &reason), extra == 0 ? 1 : -1) << extra;
        EXPECT_EQ(reason, extra == 0 ? "" : "is larger than the limit of 4194304 bytes");
    }
}

// The clock may not push task arithmetic out of range either: a value
// outside 0..100000000000 counts as no number.
TEST(SimNow, TakesOnlyTimesInRange) {
    // An expected value of -1 means QZADM_SIM_NOW is ignored. Rejected are 100000000001 (one past
    // the top), -1 and INT64_MIN (below zero), and "12x" (trailing characters). In those cases
    // sim_now must land within 5 seconds of time().
    struct Case {
        const char* value;
        int64_t expected;  // -1: the real clock
    } cases[] = {{"0", 0}, {"100000000000", 100000000000}, {"100000000001", -1},
                 {"-1", -1}, {"-9223372036854775808", -1}, {"12x", -1}};
    for (const Case& c : cases) {
        qzsim_test::EnvVar now("QZADM_SIM_NOW", c.value);
        const int64_t real = static_cast<int64_t>(time(nullptr));
        const int64_t got = qzsim::sim_now();
        if (c.expected >= 0)
            EXPECT_EQ(got, c.expected) << c.value;
        else
            EXPECT_NEAR(static_cast<double>(got), static_cast<double>(real), 5.0) << c.value;
    }
}

TEST_F(SimFixture, WriteReplacesAStaleTemporaryAndLeavesNone) {
    // This leftover stands for a writer killed halfway. write_scenario_file must still succeed,
    // leave the exact document in place, and leave no file at state_ + ".tmp".
    write_file(state_ + ".tmp", "half a scenario from a killed writer");
    Json doc = {{"format", 1}, {"groups", Json::array()}};
    std::string reason;
    ASSERT_TRUE(qzsim::write_scenario_file(state_, doc, &reason)) << reason;
    EXPECT_EQ(scenario(), doc);
    EXPECT_FALSE(std::filesystem::exists(state_ + ".tmp"));
}

TEST_F(SimFixture, ReadOnlyCallsLeaveTheFileUntouched) {
    // These three calls only read. The byte-identical check shows none of them rewrites the file,
    // not even with the same content in another layout.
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
    // The group holds exactly one event. Getting it means removing it from the file, so the
    // child's call is a change and needs the lock alone.
    write_scenario(R"j({"groups": [{"group_id": 1, "config_text": "Done:", "events": ["1:x[0]x(1) IN A.(0)(0)(0)(0)(0)(0)(0)(0)"]}]})j");
    int lock_fd = open((state_ + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lock_fd, 0);
    // The test takes the exclusive lock itself, standing in for another process. The child's call
    // must block until it is released.
    ASSERT_EQ(flock(lock_fd, LOCK_EX), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ControllerGroup g = group(1);
        uint8_t buffer[8192];
        uint32_t sequence = 0;
        _exit(KX_ApiGetUserMessage(&g, buffer, 4096, &sequence, 1) == 53 ? 0 : 1);
    }
    usleep(300 * 1000);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the call did not wait for the lock";
    // After 300 ms the child is still waiting, and the event has not been taken from the file.
    EXPECT_EQ(scenario()["groups"][0]["events"].size(), 1u);
    // Releasing the lock lets the child finish. Its call must return 53, and the events list must
    // then be empty.
    flock(lock_fd, LOCK_UN);
    close(lock_fd);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(scenario()["groups"][0]["events"].empty());
}

// Every call reads the file: a change that keeps the size, in the same
// second or even the same clock tick, or a new file with the old one's
// size and times, is seen by the next call.
TEST_F(SimFixture, ChangedScenarioIsReadAgain) {
    // AAAA and BBBB are the same length, so the file size never shows the change. Only reading the
    // content can.
    auto scenario_with = [](const char* name) {
        return std::string(R"j({"groups": [{"group_id": 1, "config_text": "NM: )j") + name +
               R"j( Done:"}]})j";
    };
    // Sets the access time to kNow seconds and the modification time to kNow seconds plus the
    // given nanoseconds.
    auto set_modified = [&](const std::string& path, long nanoseconds) {
        const timespec times[2] = {{qzsim_test::kNow, 0}, {qzsim_test::kNow, nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    auto config = [&] {
        ControllerGroup g = group(1);
        char buffer[64] = {};
        EXPECT_EQ(KX_ApiGetCoreConfigString(&g, buffer, sizeof buffer, 0, 0, 1), 1);
        return std::string(buffer);
    };
    // Same second: rewritten in place, with mtime moving only from 100 to 200 ns. Same times: a
    // different file with identical size and times renamed over it. At once: rewritten in place
    // with the very same times and no pause. Each must be seen.
    enum class Change { kInPlaceSameSecond, kReplacedWithTheSameTimes, kInPlaceAtOnce };
    for (Change change : {Change::kInPlaceSameSecond, Change::kReplacedWithTheSameTimes,
                          Change::kInPlaceAtOnce}) {
        write_scenario(scenario_with("AAAA"));
        set_modified(state_, 100);
        if (change != Change::kInPlaceAtOnce) usleep(300 * 1000);  // an older file
        EXPECT_EQ(config(), "NM: AAAA Done:");
        if (change == Change::kReplacedWithTheSameTimes) {
            const std::string other = dir_ + "/other.json";
            write_file(other, scenario_with("BBBB"));
            set_modified(other, 100);
            ASSERT_EQ(rename(other.c_str(), state_.c_str()), 0);
        } else {
            write_scenario(scenario_with("BBBB"));
            set_modified(state_, change == Change::kInPlaceSameSecond ? 200 : 100);
        }
        EXPECT_EQ(config(), "NM: BBBB Done:") << static_cast<int>(change);
    }
}

// Calls that only read share the lock with every other reader; calls that
// change the scenario, or find they must (an event or a text to consume),
// wait until they can hold it alone.
TEST_F(SimFixture, QueriesShareTheLockAndChangesWaitForIt) {
    // Four cases. A plain configuration read and an event request with no event pending only read,
    // so they must finish while the parent holds a shared lock. A configuration list to step
    // through, or an event to consume, changes the file, so the call must block.
    struct Case {
        const char* what;
        const char* config_text;
        const char* events;
        bool message;  // asks for an event, else for the configuration
        bool waits;
    } cases[] = {
        {"configuration", R"j("Done:")j", "[]", false, false},
        {"no event", R"j("Done:")j", "[]", true, false},
        {"configuration list to consume", R"j(["PD: 0 Done:", "Done:"])j", "[]", false, true},
        {"event to consume", R"j("Done:")j", R"j(["1:x[0]x(1) IN A.(0)(0)(0)(0)(0)(0)(0)(0)"])j",
         true, true},
    };
    for (const Case& c : cases) {
        write_scenario(std::string(R"j({"groups": [{"group_id": 1, "config_text": )j") +
                       c.config_text + R"j(, "events": )j" + c.events + "}]}");
        const std::string before = scenario_text();
        int lock_fd = open((state_ + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(lock_fd, 0);
        // The parent takes a shared lock, standing in for another reader. Shared locks do not
        // conflict with each other, only with an exclusive one.
        ASSERT_EQ(flock(lock_fd, LOCK_SH), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ControllerGroup g = group(1);
            uint8_t buffer[8192];
            uint32_t sequence = 0;
            int r = c.message ? KX_ApiGetUserMessage(&g, buffer, 4096, &sequence, 1)
                           : KX_ApiGetCoreConfigString(&g, reinterpret_cast<char*>(buffer), 64, 0, 0, 1);
            // The child counts either return value, 1 or 53, as success.
            _exit(r == 1 || r == 53 ? 0 : 1);
        }
        int status = 0;
        pid_t done = 0;
        // Polls up to 50 times at 20 ms, about one second, to tell a call that finishes from one
        // that blocks.
        for (int i = 0; i < 50 && done == 0; ++i) {
            usleep(20 * 1000);
            done = waitpid(child, &status, WNOHANG);
        }
        EXPECT_EQ(done == 0, c.waits) << c.what;
        // While the parent's shared lock is held, no case has touched the file.
        EXPECT_EQ(scenario_text(), before) << c.what;
        flock(lock_fd, LOCK_UN);
        close(lock_fd);
        if (done == 0) {
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
        // Only the consuming cases rewrite the file, once the lock is free.
        EXPECT_EQ(scenario_text() != before, c.waits) << c.what;
    }
}

// A query waits while a writer holds the lock, and then answers from the
// file that writer left, never from the one before it.
TEST_F(SimFixture, QueryWaitsForAWriterAndReadsWhatItLeft) {
    auto scenario_with = [](const char* name) {
        return std::string(R"j({"groups": [{"group_id": 1, "config_text": "NM: )j") + name +
               R"j( Done:"}]})j";
    };
    auto config = [&] {
        ControllerGroup g = group(1);
        char buffer[64] = {};
        return KX_ApiGetCoreConfigString(&g, buffer, sizeof buffer, 0, 0, 1) == 1
                   ? std::string(buffer)
                   : std::string("(failed)");
    };
    write_scenario(scenario_with("AAAA"));
    // Besides checking AAAA, this first query leaves state_.lock behind. That is why the open
    // below can do without O_CREAT.
    ASSERT_EQ(config(), "NM: AAAA Done:");

    int lock_fd = open((state_ + ".lock").c_str(), O_RDWR);
    ASSERT_GE(lock_fd, 0);
    ASSERT_EQ(flock(lock_fd, LOCK_EX), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child's query blocks on the exclusive lock. It passes only if it reads the scenario
    // after getting the lock, because the file is replaced while it waits.
    if (child == 0) _exit(config() == "NM: BBBB Done:" ? 0 : 1);
    int status = 0;
    usleep(200 * 1000);
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the query did not wait for the writer";
    const std::string replacement = dir_ + "/replacement.json";
    write_file(replacement, scenario_with("BBBB"));
    // The new text is put in place by rename, so the path names a different file from the one the
    // child could have opened before it blocked.
    ASSERT_EQ(rename(replacement.c_str(), state_.c_str()), 0);
    flock(lock_fd, LOCK_UN);
    close(lock_fd);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child saw the old scenario";
}

// The raw configuration text of group 1, as a query answers it.
std::string configuration() {
    // This is a free function, not a fixture member, so it builds the group with make_group.
    // "(failed)" cannot match any configuration text the tests expect.
    ControllerGroup g = qzsim_test::make_group(1);
    char buffer[64] = {};
    return KX_ApiGetCoreConfigString(&g, buffer, sizeof buffer, 0, 0, 1) == 1
               ? std::string(buffer)
               : std::string("(failed)");
}

std::string raw_scenario(const char* config_text) {
    // config_text is pasted in as raw JSON, so a caller passes a quoted string or a list.
    return std::string(R"j({"groups": [{"group_id": 1, "config_text": )j") + config_text + "}]}";
}

// Sets group 1's configuration text in a change of its own.
void change_configuration(const char* text) {
    // The transaction is opened with its default access, the parsed document is edited in place,
    // then marked changed and committed. The tests below rely on this reaching the file from
    // another process.
    qzsim::Transaction tx;
    tx.doc()["groups"][0]["config_text"] = text;
    tx.mark_changed();
    tx.commit();
}

// A reading view keeps the shared lock from its first query to its end: a
// writer in another process waits for it, and the next view reads what
// the writer left.
TEST_F(SimFixture, WriterWaitsForAReadingView) {
    write_scenario(raw_scenario(R"j("NM: AAAA Done:")j"));
    int go[2];
    // The pipe holds the writer back until the parent's view has made its first query, and so
    // holds the shared lock.
    ASSERT_EQ(pipe(go), 0);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        char byte = 0;
        // read blocks until the parent writes one byte. The comma expression runs the change and
        // then yields true, so the exit code reflects only whether the byte arrived.
        _exit(read(go[0], &byte, 1) == 1 && (change_configuration("NM: BBBB Done:"), true) ? 0 : 1);
    }
    qzsim::begin_reading_view();
    EXPECT_EQ(configuration(), "NM: AAAA Done:");
    ASSERT_EQ(write(go[1], "x", 1), 1);
    int status = 0;
    usleep(200 * 1000);
    // The writer is still blocked 200 ms after it was released, and the view's second query still
    // reads AAAA.
    EXPECT_EQ(waitpid(writer, &status, WNOHANG), 0) << "the writer did not wait for the view";
    EXPECT_EQ(configuration(), "NM: AAAA Done:");
    qzsim::end_reading_view();
    // Ending the view frees the lock, so the writer can finish. A fresh view then reads the
    // writer's BBBB.
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    qzsim::begin_reading_view();
    EXPECT_EQ(configuration(), "NM: BBBB Done:");
    qzsim::end_reading_view();
    close(go[0]);
    close(go[1]);
}

// A change made inside a reading view, by a change or by a query that
// consumes, lets go of the view's lock instead of waiting for it, and the
// view's next query reads the file again.
TEST_F(SimFixture, ChangesInsideAReadingViewAreSeenByItsNextQuery) {
    // In one case the process itself changes the configuration between two queries. In the other,
    // the first query consumes the head of a list. Either way the view's own shared lock must not
    // deadlock the change, and the second query must read the file again.
    struct Case {
        const char* what;
        const char* config_text;
        bool change;  // a change between the queries, else none
        const char* first;
        const char* second;
    } cases[] = {
        {"change", R"j("NM: AAAA Done:")j", true, "NM: AAAA Done:", "NM: BBBB Done:"},
        {"list to consume", R"j(["PD: 0 Done:", "Done:"])j", false, "PD: 0 Done:", "Done:"},
    };
    for (const Case& c : cases) {
        write_scenario(raw_scenario(c.config_text));
        qzsim::begin_reading_view();
        qzsim::begin_reading_view();  // nested: the outer end releases the lock
        EXPECT_EQ(configuration(), c.first) << c.what;
        // This ends the inner view only. The lock stays held until the matching outer end.
        qzsim::end_reading_view();
        if (c.change) change_configuration("NM: BBBB Done:");
        EXPECT_EQ(configuration(), c.second) << c.what;
        qzsim::end_reading_view();
        // No lock of this process is left: another one may write.
        int lock_fd = open((state_ + ".lock").c_str(), O_RDWR);
        ASSERT_GE(lock_fd, 0);
        EXPECT_EQ(flock(lock_fd, LOCK_EX | LOCK_NB), 0) << c.what;
        close(lock_fd);
    }
}

// Several processes change the same file at once: every event is delivered
// exactly once and every event log record is kept.
TEST_F(SimFixture, ConcurrentWritersLoseNoUpdate) {
    // Four children each make 15 calls: 60 events in all, and one log record per call.
    constexpr int kChildren = 4;
    constexpr int kCallsEach = 15;
    Json doc = {{"groups", Json::array({{{"group_id", 1}, {"config_text", "Done:"},
                                         {"events", Json::array()}}})}};
    // The index goes into each event text twice, so all 60 texts differ. A duplicate or lost
    // delivery then changes the multiset compared at the end.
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
                // Exit code 2 marks a call that did not deliver an event, and 3 a failed append,
                // so a failing child shows which step broke.
                if (KX_ApiGetUserMessage(&g, buffer, 4096, &sequence, 1) != 53) _exit(2);
                char text[4096];
                kx_w_to_s_copy(text, buffer);
                got += std::string(text) + "\n";
                // The first two bytes mark the child and the call; the other 42 bytes are zero.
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
    // Every event text must come out exactly once across all children. The file must be left with
    // no events and with all 60 log records.
    EXPECT_EQ(delivered, expected);
    Json after = scenario();
    EXPECT_TRUE(after["groups"][0]["events"].empty());
    EXPECT_EQ(after["event_log"].size(), static_cast<size_t>(kChildren * kCallsEach));
}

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
    // Array 2 of group 2 is marked hidden and does not appear among the numbers.
    EXPECT_EQ(facts.array_numbers, (std::vector<int>{4, 1}));
    uint8_t record[4] = {0xab, 0, 1, 2};
    // This scenario sets event_log_device to false, and appending a record then returns false.
    EXPECT_FALSE(qzsim::append_event_log_record(record, sizeof record));
}

TEST_F(SimFixture, EventLogRecordsAreKeptAsHex) {
    write_scenario(R"j({"groups": []})j");
    // Each byte is kept as two lowercase hex digits, so {0xab, 0, 1, 0x2f} is stored as
    // "ab00012f". The event_log list is created on the first append, since the file had none.
    uint8_t record[4] = {0xab, 0, 1, 0x2f};
    EXPECT_TRUE(qzsim::append_event_log_record(record, sizeof record));
    EXPECT_EQ(scenario()["event_log"], Json::array({"ab00012f"}));
}

}  // namespace

namespace {

// Writers killed at random moments never leave a torn scenario, and their
// temporary files never pile up: the next writer removes what a killed one
// left, so at most one PATH.tmp.* remains.
TEST_F(SimFixture, KilledWritersLeaveAWholeFile) {
    write_scenario(R"j({"groups": [{"group_id": 1, "config_text": "Done:"}]})j");
    size_t records_before = 0;
    // Each round a child appends records in a loop until it is killed with SIGKILL. The delay
    // grows from 2 ms to 20.7 ms over the 12 rounds, so kills land at many points in a write.
    for (int round = 0; round < 12; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (;;) {
                uint8_t record[44] = {1, 2, 3};
                qzsim::append_event_log_record(record, sizeof record);
            }
        }
        usleep(static_cast<useconds_t>(2000 + round * 1700));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);

        Json after;
        // The file must still parse after every kill, so it is never seen half written.
        ASSERT_NO_THROW(after = scenario()) << "torn scenario after round " << round;
        // value() falls back to an empty list because event_log is absent until the first append
        // lands.
        const size_t records = after.value("event_log", Json::array()).size();
        // Records never drop in number: a kill can lose the change in progress, but never an
        // earlier one.
        EXPECT_GE(records, records_before);
        records_before = records;
        int temporaries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            const bool temporary = name.rfind("sim.json.tmp.", 0) == 0;
            temporaries += temporary ? 1 : 0;
            // Only the scenario, its lock and temporaries named sim.json.tmp.* may be in the
            // directory, and at most one temporary may remain.
            EXPECT_TRUE(name == "sim.json" || name == "sim.json.lock" || temporary)
                << "left behind: " << name;
        }
        EXPECT_LE(temporaries, 1);
    }
    // At least one append finished in some round, so the checks above were made on a file that did
    // change.
    EXPECT_GT(records_before, 0u);
}

}  // namespace
