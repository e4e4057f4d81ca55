// The simulated host's export: the C face of host_facts for the tool's
// platform layer, built into the tool and into the loadable simulator.
// Each answer is one call on the scenario, guarded as the library's calls
// are: a scenario it can't use fails it (0) and leaves the fault to take.
#include <cstdio>

#include "qz_simhost.h"
#include "sim/exports/call_engine.h"
#include "sim/exports/exports.h"
#include "sim/state/host_facts.h"
#include "sim/state/scenario.h"
#include "sim/state/state_file.h"

namespace {

int system_array_facts(int* system_array, int* presented, int room, int* count) {
    *count = 0;
    return static_cast<int>(qzsim::guarded([&]() -> int64_t {
        const qzsim::HostFacts facts = qzsim::host_facts();
        if (facts.platform_fails) return 0;
        *system_array = facts.system_array;
        for (int n : facts.array_numbers)
            if (*count < room) presented[(*count)++] = n;
        return 1;
    }));
}

int driver_version(const char* file_name, char* version, size_t room) {
    if (file_name == nullptr) return 0;
    return static_cast<int>(qzsim::guarded([&]() -> int64_t {
        const qzsim::HostFacts facts = qzsim::host_facts();
        auto found = facts.drivers.find(file_name);
        // An empty product version counts as none, as an empty version
        // string does on Windows. A longer one than the room is cut to fit.
        if (found == facts.drivers.end() || found->second.empty()) return 0;
        snprintf(version, room, "%s", found->second.c_str());
        return 1;
    }));
}

int computer_name(char* name, size_t room) {
    return static_cast<int>(qzsim::guarded([&]() -> int64_t {
        const qzsim::HostFacts facts = qzsim::host_facts();
        if (facts.computer_name.empty()) return 0;
        snprintf(name, room, "%s", facts.computer_name.c_str());
        return 1;
    }));
}

int append_event_log(const uint8_t* record, size_t size) {
    return static_cast<int>(qzsim::guarded(
        [&]() -> int64_t { return qzsim::append_event_log_record(record, size) ? 1 : 0; }));
}

void record_program(const char* path, const char* const* arguments) {
    qzsim::guarded([&]() -> int64_t {
        qzsim::record_program(path, arguments);
        return 1;
    });
}

void record_mail_session(const char* server, int port, const char* sent, size_t size) {
    qzsim::guarded([&]() -> int64_t {
        qzsim::record_mail_session(server, port, sent, size);
        return 1;
    });
}

int state_path(char* path, size_t room) {
    std::string file = qzsim::resolve_state_path(qzsim::scenario_path());
    if (file.size() + 1 > room) return 0;
    snprintf(path, room, "%s", file.c_str());
    return 1;
}

// Between these, queries keep the shared lock and one parse of the
// scenario (see begin_reading_view in scenario.h).
void begin_reading_view() { qzsim::begin_reading_view(); }
void end_reading_view() { qzsim::end_reading_view(); }

int take_scenario_fault(char* text, size_t room) {
    std::string fault;
    if (!qzsim::take_scenario_fault(&fault)) return 0;
    snprintf(text, room, "%s", fault.c_str());
    return 1;
}

}  // namespace

extern "C" QZSIM_EXPORT const QzSimHostInterface QZSIM_HostInterface = {
    system_array_facts,        driver_version,  computer_name,
    append_event_log,          record_program,  record_mail_session,
    qzsim::host_now,           state_path,      begin_reading_view,
    end_reading_view,          take_scenario_fault,
};
