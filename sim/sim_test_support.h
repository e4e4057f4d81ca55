// Test fixture for the simulator: a private scenario file in a temporary
// directory, a fixed clock, and the environment restored afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kx_api.h"
#include "sim/scenario.h"

namespace qzsim_test {

// Fixed clock value each test starts with as QZADM_SIM_NOW; set_now replaces it.
constexpr int64_t kNow = 1700000000;

// Sets or unsets an environment variable for the life of the object.
class EnvVar {
public:
    // The previous value is saved before the change; a null `value` unsets the variable.
    EnvVar(const char* name, const char* value) : name_(name) {
        const char* old = getenv(name);
        had_ = old != nullptr;
        // Copied into a string because the pointer getenv returned may not survive the setenv or
        // unsetenv that follows.
        if (had_) old_ = old;
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvVar() {
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }
    // A copy would restore the saved value twice, so copying is refused.
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    std::string name_, old_;
    bool had_ = false;
};

// A missing file gives an empty string, so log_lines returns no lines when the call log was never
// written.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A group record as the tool passes it.
inline ControllerGroup make_group(uint32_t id) {
    // Zeroed first; snprintf bounds each name to its array and NUL-terminates it, and id 3 gives
    // "Core3", matching "Core1" of the default scenario's group 1.
    ControllerGroup g{};
    g.group_id = id;
    snprintf(g.machine, sizeof g.machine, ".");
    snprintf(g.core_name, sizeof g.core_name, "Core%u", id);
    return g;
}

class SimFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/qzsim_test_XXXXXX";
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        state_ = dir_ + "/sim.json";
        log_ = dir_ + "/calls.log";
        state_env_ = std::make_unique<EnvVar>("QZADM_SIM_STATE", state_.c_str());
        now_env_ = std::make_unique<EnvVar>("QZADM_SIM_NOW", std::to_string(kNow).c_str());
        // The call log starts unset; enable_call_log turns it on for one test.
        log_env_ = std::make_unique<EnvVar>("QZADM_SIM_CALL_LOG", nullptr);
    }
    void TearDown() override {
        // Restored in the reverse order of SetUp; the directory is then removed and any error
        // ignored.
        log_env_.reset();
        now_env_.reset();
        state_env_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void set_now(int64_t now) {
        // The old guard must restore first: made first, the new guard would save kNow as its "old"
        // value, and then the old guard's restore would overwrite the new setting.
        now_env_.reset();
        now_env_ = std::make_unique<EnvVar>("QZADM_SIM_NOW", std::to_string(now).c_str());
    }
    void enable_call_log() {
        log_env_.reset();
        log_env_ = std::make_unique<EnvVar>("QZADM_SIM_CALL_LOG", log_.c_str());
    }
    void write_scenario(const std::string& text) { write_file(state_, text); }
    void write_scenario_json(const qzsim::Json& doc) { write_file(state_, doc.dump(2)); }
    std::string scenario_text() const { return read_file(state_); }
    qzsim::Json scenario() const { return qzsim::Json::parse(read_file(state_)); }
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(read_file(log_));
        // getline drops each line feed.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static ControllerGroup group(uint32_t id) { return make_group(id); }
    // The scenario fault the last library call left, "" for none.
    static std::string taken_fault() {
        std::string text;
        return qzsim::take_scenario_fault(&text) ? text : "";
    }

    std::string dir_, state_, log_;

private:
    // Held by pointer so that one variable can be replaced in the middle of a test.
    std::unique_ptr<EnvVar> state_env_, now_env_, log_env_;
};

}  // namespace qzsim_test
