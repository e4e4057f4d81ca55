#include "sim/state/host_facts.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/sim_test_support.h"

namespace {

using qzsim::Json;
using qzsim_test::SimFixture;

// The arrays a raw group presents are the numbers of its LD records, each
// once, in the order they first appear.
TEST_F(SimFixture, RawGroupPresentsTheNumbersOfItsLdRecords) {
    struct Case {
        const char* text;
        std::vector<int> numbers;
    } cases[] = {
        {"LD: 0 ST: NORMAL HD: 3 LE: 0 RT: 1 HD: 9 LD: 1 ST: NORMAL HD: 5 Done:", {3, 5}},
        {"CO: 0\nLD: 0 HD: 2\rLD: 1 HD: 2 LD: 2 HD: 7", {2, 7}},      // after line breaks; a repeat once
        {"LD: 0 ST: NORMAL LD: 1 HD: 6", {6}},                         // a record without its own number
        {"NM: OLD: HD: 4 xLD: HD: 8 LD: 9 HD: 1", {1}},                // "LD:" inside a word is no record
        {"LD: 0 HD: 12", {12}},
        {"PD: 1 HD: 4 Done:", {}},
        {"LD:", {}},
    };
    for (const Case& c : cases) {
        Json doc = {{"groups", Json::array({{{"group_id", 1}, {"config_text", c.text}}})}};
        write_scenario_json(doc);
        qzsim::HostFacts facts;
        ASSERT_TRUE(qzsim::read_host_facts(&facts));
        EXPECT_EQ(facts.array_numbers, c.numbers) << c.text;
    }
}

}  // namespace
