// Feeds arbitrary bytes to the simulator as its scenario file, through the
// transaction every library call takes. A refused file must be left byte
// for byte as it was, with a one-line reason; an accepted one must survive
// the calls that read and change it, and what the simulator writes back
// it must accept again. A crash, or a call that faults over a file that
// was accepted, is a finding.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/kx_api.h"
#include "sim/exports/exports.h"
#include "sim/state/scenario.h"

namespace {

std::string state_path;

void set_up_once() {
    if (!state_path.empty()) return;
    char dir[] = "/tmp/qzsim_fuzz_XXXXXX";
    if (mkdtemp(dir) == nullptr) __builtin_trap();
    state_path = std::string(dir) + "/sim.json";
    setenv("QZADM_SIM_STATE", state_path.c_str(), 1);
    setenv("QZADM_SIM_NOW", "1700000000", 1);
    unsetenv("QZADM_SIM_CALL_LOG");
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) __builtin_trap();
    if (size > 0 && fwrite(data, 1, size, f) != size) __builtin_trap();
    fclose(f);
}

// The reason without the texts it quotes from the file (a quoted text
// shows its own quotes escaped, so quotes pair up).
std::string unquoted(const std::string& reason) {
    std::string out;
    bool quoted = false;
    for (char c : reason) {
        if (c == '"') quoted = !quoted;
        else if (!quoted) out += c;
    }
    return out;
}

// One printable line: what the error line after the path says, in the
// simulator's own words rather than the JSON library's.
void check_reason(const std::string& reason) {
    if (reason.empty()) __builtin_trap();
    for (char c : reason)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) __builtin_trap();
    if (unquoted(reason).find("json.exception") != std::string::npos) __builtin_trap();
}

// Reads and changes every group the way the tool's commands do.
void exercise_groups() {
    ControllerGroup table[8]{};
    int count = 0;
    KX_APIGetCoreInstances(table, sizeof table, &count, 0, 0);
    static char config[512 * 1024];
    for (int i = 0; i < count && i < 8; ++i) {
        ControllerGroup* g = &table[i];
        KX_ApiGetCoreConfigString(g, config, sizeof config, 0, 0, 1);
        KX_ApiTaskControlLogicalDevice(g, 0x6000, 0, "LD1", 0, 0);
        KX_ApiTaskControlLogicalDevice(g, 0x6001, 0, "LD1", 0, 0);
        KX_ApiManageDevicePrivateLogicalDevice(g, "LD1", "a^b", 3, 0);
        uint8_t message[8192];
        uint32_t sequence = 0;
        KX_ApiGetUserMessage(g, message, 4096, &sequence, 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_up_once();
    unlink(state_path.c_str());
    write_all(state_path, data, size);
    std::string refusal;
    { qzsim::Transaction tx(&refusal); }
    if (!refusal.empty()) {
        check_reason(refusal);
        const std::string after = read_all(state_path);
        if (after.size() != size || memcmp(after.data(), data, size) != 0) __builtin_trap();
        return 0;
    }
    exercise_groups();
    std::string fault;
    if (qzsim::take_scenario_fault(&fault)) __builtin_trap();
    { qzsim::Transaction again(&refusal); }
    if (!refusal.empty()) __builtin_trap();  // the simulator refused what it wrote
    return 0;
}
