// The simulated host's export: the C face of host_facts for the tool's
// platform layer, built into the tool and into the loadable simulator.
#include <cstdio>

#include "qz_simhost.h"
#include "sim/exports.h"
#include "sim/host_facts.h"
#include "sim/scenario.h"
#include "sim/state_file.h"

namespace {

int system_array_facts(int* system_array, int* presented, int room, int* count) {
    const qzsim::HostFacts& facts = qzsim::host_facts();
    *count = 0;
    if (facts.platform_fails) return 0;
    *system_array = facts.system_array;
    for (int n : facts.array_numbers)
        if (*count < room) presented[(*count)++] = n;
    return 1;
}

int driver_version(const char* file_name, char* version, size_t room) {
    if (file_name == nullptr) return 0;
    const qzsim::HostFacts& facts = qzsim::host_facts();
    auto found = facts.drivers.find(file_name);
    // An empty product version counts as none, as an empty version string
    // does on Windows. A longer one than the room is cut to fit.
    if (found == facts.drivers.end() || found->second.empty()) return 0;
    snprintf(version, room, "%s", found->second.c_str());
    return 1;
}

int computer_name(char* name, size_t room) {
    const qzsim::HostFacts& facts = qzsim::host_facts();
    if (facts.computer_name.empty()) return 0;
    snprintf(name, room, "%s", facts.computer_name.c_str());
    return 1;
}

int append_event_log(const uint8_t* record, size_t size) {
    return qzsim::append_event_log_record(record, size) ? 1 : 0;
}

int state_path(char* path, size_t room) {
    std::string file = qzsim::resolve_state_path(qzsim::scenario_path());
    if (file.size() + 1 > room) return 0;
    snprintf(path, room, "%s", file.c_str());
    return 1;
}

}  // namespace

extern "C" QZSIM_EXPORT const QzSimHostInterface QZSIM_HostInterface = {
    system_array_facts, driver_version,         computer_name,
    append_event_log,   qzsim::record_program, qzsim::record_mail_session,
    qzsim::sim_now,        state_path,             qzsim::begin_reading_view,
    qzsim::end_reading_view,
};
