// Pending events: taken in order across the queue file and the scenario's
// incoming list, nothing lost or repeated when a move is cut short, and
// the scenario's own records kept bounded.
#include "sim/event_queue.h"

#include <gtest/gtest.h>

#include <cstring>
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
    EXPECT_EXIT(
        {
            for (int i = 0; i < 10; ++i) qzsim::append_event_log_record(record, sizeof record);
            exit(0);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(scenario_text(), before);
}

}  // namespace
