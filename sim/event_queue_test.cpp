// Pending events: taken in order across the queue file and the scenario's
// incoming list, nothing lost or repeated when a move is cut short, and
// the scenario's own records kept bounded.
#include "sim/event_queue.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/exports.h"
#include "sim/host_facts.h"
#include "sim/sim_test_support.h"
#include "sim/state_file.h"

namespace {

using qzsim::Json;
using qzsim_test::SimFixture;

std::string event(int n) {
    return std::to_string(n) + ":x[0]x(1001) IN E.(" + std::to_string(n) + ")(0)(0)(0)(0)(0)(0)(0)";
}

class EventQueueTest : public SimFixture {
protected:
    // The next event's text, or "" when none is pending.
    std::string take() {
        ControllerGroup g = group(1);
        uint8_t wide[8192];
        uint32_t sequence = 0;
        if (KX_ApiGetUserMessage(&g, wide, 4096, &sequence, 1) != 53) return "";
        char text[4096];
        kx_w_to_s_copy(text, wide);
        return text;
    }
    // True when no event is pending (looked at without taking one).
    bool take_none_left() {
        return qzsim::pending_events(qzsim::resolve_state_path(state_), scenario()["groups"][0])
            .empty();
    }
    void add_incoming(std::initializer_list<int> numbers) {
        Json doc = scenario();
        for (int n : numbers) doc["groups"][0]["events"].push_back(event(n));
        write_scenario_json(doc);
    }
    void start_with(std::initializer_list<int> numbers) {
        Json doc = {{"groups", Json::array({{{"group_id", 1}, {"config_text", "Done:"},
                                             {"events", Json::array()}}})}};
        write_scenario_json(doc);
        add_incoming(numbers);
    }
};

// Queued events come before the ones that arrived after them, and what is
// pending reads the same through qzsim's view.
TEST_F(EventQueueTest, QueuedFirstThenIncoming) {
    start_with({1, 2, 3});
    EXPECT_EQ(take(), event(1));
    add_incoming({4});
    const std::string file = qzsim::resolve_state_path(state_);
    EXPECT_EQ(qzsim::pending_events(file, scenario()["groups"][0]),
              (std::vector<std::string>{event(2), event(3), event(4)}));
    for (int n : {2, 3, 4}) EXPECT_EQ(take(), event(n));
    EXPECT_EQ(take(), "");
    EXPECT_TRUE(qzsim::pending_events(file, scenario()["groups"][0]).empty());
}

// A move whose scenario write never happened (the process was killed in
// between) leaves the queue in force as it was: the events come once each.
TEST_F(EventQueueTest, MoveCutShortLosesAndRepeatsNothing) {
    start_with({1, 2, 3});
    EXPECT_EQ(take(), event(1));
    EXPECT_EQ(take(), event(2));
    EXPECT_EQ(take(), event(3));
    add_incoming({4, 5, 6});
    {
        Json doc = scenario();
        std::string text, reason;
        ASSERT_TRUE(qzsim::move_events_to_queue(qzsim::resolve_state_path(state_),
                                                &doc["groups"][0], &text, &reason))
            << reason;
        EXPECT_EQ(text, event(4));
    }  // the scenario is not written
    for (int n : {4, 5, 6}) EXPECT_EQ(take(), event(n));
    EXPECT_EQ(take(), "");
}

// Draining many events leaves the scenario file as it was after the move.
TEST_F(EventQueueTest, TakingDoesNotRewriteTheScenario) {
    start_with({});
    Json doc = scenario();
    for (int n = 1; n <= 200; ++n) doc["groups"][0]["events"].push_back(event(n));
    write_scenario_json(doc);
    EXPECT_EQ(take(), event(1));
    const std::string after_move = scenario_text();
    for (int n = 2; n <= 200; ++n) ASSERT_EQ(take(), event(n));
    EXPECT_EQ(take(), "");
    EXPECT_EQ(scenario_text(), after_move);
}

// Drainers in several processes, some killed while they drain: no event
// goes to two of them, each one's events come in queue order, and a kill
// loses at most the one event its process had in hand.
TEST_F(EventQueueTest, KilledDrainersRepeatNothing) {
    constexpr int kEvents = 1500;
    Json doc = {{"groups", Json::array({{{"group_id", 1}, {"config_text", "Done:"},
                                         {"events", Json::array()}}})}};
    for (int n = 1; n <= kEvents; ++n) doc["groups"][0]["events"].push_back(event(n));
    write_scenario_json(doc);
    int kills = 0;
    std::vector<std::string> files;
    for (int round = 0; round < 10 && !take_none_left(); ++round) {
        std::vector<pid_t> children;
        for (int c = 0; c < 3; ++c) {
            files.push_back(dir_ + "/got" + std::to_string(files.size()));
            const std::string file = files.back();
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
                for (std::string got; !(got = take()).empty();) {
                    got += "\n";
                    if (write(fd, got.data(), got.size()) != static_cast<ssize_t>(got.size()))
                        _exit(3);
                }
                _exit(0);
            }
            children.push_back(pid);
        }
        usleep(static_cast<useconds_t>(500 + round * 300));
        for (pid_t pid : children) kill(pid, SIGKILL);
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            if (WIFSIGNALED(status)) ++kills;
            else EXPECT_EQ(WEXITSTATUS(status), 0);
        }
    }
    std::set<int> delivered;
    for (std::string got; !(got = take()).empty();)
        EXPECT_TRUE(delivered.insert(std::stoi(got)).second) << got;
    for (const std::string& f : files) {
        std::istringstream in(qzsim_test::read_file(f));
        int last = 0;
        for (std::string line; std::getline(in, line);) {
            int n = std::stoi(line);
            EXPECT_GT(n, last) << f;
            last = n;
            EXPECT_TRUE(delivered.insert(n).second) << "event " << n << " came twice";
        }
    }
    EXPECT_GE(static_cast<int>(delivered.size()), kEvents - kills);
}

// The system event log keeps its newest records only.
TEST_F(EventQueueTest, EventLogKeepsTheNewestThousand) {
    Json doc = {{"event_log", Json::array()},
                {"groups", Json::array({{{"group_id", 1}, {"config_text", "Done:"}}})}};
    char hex[89];
    for (int i = 0; i < 1000; ++i) {
        snprintf(hex, sizeof hex, "%08x%080d", i, 0);
        doc["event_log"].push_back(hex);
    }
    write_scenario_json(doc);
    uint8_t record[44] = {0xab};
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(qzsim::append_event_log_record(record, sizeof record));
    Json log = scenario()["event_log"];
    ASSERT_EQ(log.size(), 1000u);
    EXPECT_EQ(log[0].get<std::string>().substr(0, 8), "00000005");  // the oldest five are gone
    EXPECT_EQ(log[999].get<std::string>().substr(0, 2), "ab");
}

// A change that would make a file the reader refuses is refused instead,
// and the file stays as it was.
TEST_F(EventQueueTest, ChangePastTheSizeLimitIsRefused) {
    Json doc = {{"groups", Json::array({{{"group_id", 1}, {"config_text", "Done:"},
                                         {"stats_text", std::string(qzsim::kMaxScenarioBytes - 200, 's')}}})}};
    write_scenario(doc.dump());
    const std::string before = scenario_text();
    uint8_t record[44] = {};
    int refused = 0;
    for (int i = 0; i < 10; ++i)
        refused += QZSIM_HostInterface.append_event_log(record, sizeof record) == 0;
    EXPECT_EQ(refused, 10);
    EXPECT_EQ(taken_fault().rfind("simulator scenario " + state_ + " can't take this change: ", 0), 0u);
    EXPECT_EQ(scenario_text(), before);
}

}  // namespace
