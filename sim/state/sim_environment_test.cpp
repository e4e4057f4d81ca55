#include "sim/state/sim_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_test_support.h"

namespace {

using qzsim_test::EnvVar;

// What getenv gives for `name`, an empty value counted as unset.
std::string expected(const char* name) {
    const char* v = getenv(name);
    return v != nullptr && v[0] != '\0' ? v : "<unset>";
}

std::string shown(const char* v) { return v != nullptr ? v : "<unset>"; }

// Every variable is what getenv gives, an empty value counted as unset,
// with names that only start like the simulator's own left alone.
TEST(SimEnvironment, FindsWhatGetenvFinds) {
    struct Case {
        const char* state;
        const char* now;
        const char* call_log;
        const char* neighbour;  // set as well, under names that only begin alike
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr},
        {"/tmp/s.json", "1700000000", "/tmp/calls.log", nullptr},
        {"", "", "", nullptr},
        {nullptr, nullptr, nullptr, "x"},
        {"/tmp/s.json", nullptr, "", "y"},
        {nullptr, "42", nullptr, ""},
    };
    const char* const kNeighbours[] = {"QZADM_SIM_STATEX", "QZADM_SIM_NO", "QZADM_SIM_CALL_LOG_2",
                                       "QZADM_SIM_", "QZADM_SIMNOW", "XQZADM_SIM_NOW"};
    for (const Case& c : cases) {
        EnvVar state("QZADM_SIM_STATE", c.state), now("QZADM_SIM_NOW", c.now),
            log("QZADM_SIM_CALL_LOG", c.call_log);
        std::vector<std::unique_ptr<EnvVar>> neighbours;
        for (const char* name : kNeighbours)
            neighbours.push_back(std::make_unique<EnvVar>(name, c.neighbour));
        const qzsim::SimEnvironment env = qzsim::read_sim_environment();
        const std::string label = shown(c.state) + "," + shown(c.now) + "," + shown(c.call_log);
        EXPECT_EQ(shown(env.state), expected("QZADM_SIM_STATE")) << label;
        EXPECT_EQ(shown(env.now), expected("QZADM_SIM_NOW")) << label;
        EXPECT_EQ(shown(env.call_log), expected("QZADM_SIM_CALL_LOG")) << label;
    }
}

}  // namespace
