// A simulated controller that can't use its scenario fails the call, and
// the binding hands its fault to the tool's handler: once per failed call,
// before the call returns; the default handler prints it and exits 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/kx_api.h"
#include "platform/kx_bind.h"
#include "sim/sim_test_support.h"

namespace {

std::vector<std::string>* heard = nullptr;

void hear(const char* text) { heard->push_back(text); }

// The simulator's own fixture (a private scenario file, the environment
// put back), with the built-in library bound and the faults heard.
class ScenarioFaultTest : public qzsim_test::SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        saved_host_ = host::operations;
        bind_builtin_library();
        heard = &texts_;
        kx::set_scenario_fault_handler(hear);
    }
    void TearDown() override {
        kx::set_scenario_fault_handler(nullptr);
        heard = nullptr;
        host::operations = saved_host_;
        SimFixture::TearDown();
    }

    host::Operations saved_host_{};
    std::vector<std::string> texts_;
};

// Library calls and simulated-host calls, each failing on a file that is
// not valid JSON.
struct FailingCall {
    const char* what;
    int (*call)();
};

const FailingCall kFailingCalls[] = {
    {"group call",
     [] {
         ControllerGroup g = qzsim_test::make_group(1);
         char text[64];
         return kx::KX_ApiGetCoreConfigString(&g, text, sizeof text, 0, 0, 1);
     }},
    {"plain call",
     [] {
         ControllerGroup table[4];
         int count = 0;
         return kx::KX_APIGetCoreInstances(table, sizeof table, &count, 0, 0);
     }},
    {"host call",
     [] {
         uint8_t record[44] = {};
         return host::operations.write_event_log(record, sizeof record);
     }},
};

TEST_F(ScenarioFaultTest, EachFailedCallIsReportedOnceBeforeItReturns) {
    write_scenario("{ not json");
    const std::string expected =
        "simulator scenario " + state_ + " is not valid: JSON syntax error at line 1, column 4: "
        "found 'o', expected string literal";
    for (const FailingCall& c : kFailingCalls) {
        texts_.clear();
        EXPECT_EQ(c.call(), 0) << c.what;
        ASSERT_EQ(texts_.size(), 1u) << c.what;
        EXPECT_EQ(texts_[0], expected) << c.what;
        EXPECT_EQ(c.call(), 0) << c.what;
        EXPECT_EQ(texts_.size(), 2u) << c.what << ": the second call is reported too";
    }
}

TEST_F(ScenarioFaultTest, ValidScenarioReportsNothing) {
    write_scenario(R"j({"groups": [{"group_id": 1, "config_text": "Done:"}]})j");
    for (const FailingCall& c : kFailingCalls) EXPECT_NE(c.call(), 0) << c.what;
    EXPECT_TRUE(texts_.empty());
}

TEST_F(ScenarioFaultTest, DefaultHandlerPrintsOneLineAndExits) {
    write_scenario(R"j({"groups": 3})j");
    kx::set_scenario_fault_handler(nullptr);
    const std::string out = dir_ + "/stdout.txt";
    EXPECT_EXIT(
        {
            if (freopen(out.c_str(), "w", stdout) == nullptr) _exit(9);
            printf("before\n");  // still in the buffer: flushed first
            kFailingCalls[0].call();
            _exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    FILE* f = fopen(out.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[512] = {};
    const size_t size = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    EXPECT_EQ(std::string(text, size), "before\nError: simulator scenario " + state_ +
                                           " is not valid: groups is not a list: found 3\n");
}

}  // namespace
