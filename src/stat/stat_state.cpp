#include "stat/stat_state.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "model/config_parser.h"
#include "model/group_context.h"
#include "model/queries.h"
#include "model/reading_view.h"
#include "platform/host.h"
#include "platform/kx_api.h"
#include "platform/stdout_capture.h"
#include "platform/system_array.h"
#include "report/disk_reports.h"
#include "report/version_report.h"

namespace {

constexpr const char* kDriverFiles[] = {"qzraid.sys", "tdraid.sys"};

// The simulated controller's word on a scenario it can't use, kept for the
// reading under way instead of the library's own line and exit.
std::string& scenario_fault() {
    static std::string text;
    return text;
}

void keep_scenario_fault(const char* text) {
    if (scenario_fault().empty()) scenario_fault() = text;
}

bool bind_once(std::string* error) {
    static bool bound = false;
    if (bound) return true;
    kx::set_scenario_fault_handler(keep_scenario_fault);
    char text[512] = {};
    if (!bind_management_library(text, sizeof text)) {
        *error = text;
        while (!error->empty() && error->back() == '\n') error->pop_back();
        return false;
    }
    bound = true;
    return true;
}

void read_host_facts(StatState* state) {
    char name[256] = {};
    if (host::operations.computer_name(name, sizeof name)) state->computer_name = name;
    for (const char* file : kDriverFiles) {
        char version[kProductVersionRoom];
        driver_product_version(file, version, sizeof version);
        const bool known = std::string(version) != "Unknown";
        state->drivers.push_back({file, known ? version : ""});
    }
}

// The OS name of each array; a hidden array has none, and the library is
// not asked about it.
void read_os_names(GroupState* group) {
    const ConfigSnapshot& s = *group->snapshot;
    const int arrays = clamp_count(s.array_count, kMaxArrays);
    group->os_names.assign(arrays, "");
    for (int a = 0; a < arrays; ++a) {
        const ArrayLayout& layout = s.arrays[a].layouts[0];
        if (layout.attributes & kAttrHidden) continue;
        char name[33] = {};
        if (kx::KX_ApiArrayToOsDevice(current_group_record(), layout.number, name) == kKxSuccess)
            group->os_names[a] = name;
    }
}

// Each disk's SMART summary. The controller polls SMART itself and puts a
// disk whose attribute fell to its threshold into state SMART_Error, so the
// summary comes from the state; only with `attributes` is each disk asked
// for its attribute data (a library call per disk), which then counts too.
// SAS disks have no ATA SMART data.
void read_smart(GroupState* group, bool attributes) {
    const ConfigSnapshot& s = *group->snapshot;
    const int disks = clamp_count(s.disk_count, kMaxDiskSlots);
    group->smart.assign(disks, DiskSmart{});
    for (int d = 0; d < disks; ++d) {
        const DiskRecord& disk = s.disks[d];
        if (is_core_slot(disk) || (disk.port_type & kPortSas)) continue;
        DiskSmart& smart = group->smart[d];
        const bool error_state = field_is(disk.state, "SMART_Error");
        smart.summary = error_state ? SmartSummary::kThresholdExceeded : SmartSummary::kOk;
        if (!attributes) continue;
        SmartAttributeReading readings[kSmartAttributeSlots];
        const int count = read_disk_smart_attributes(disk, readings);
        if (count < 0) {
            if (!error_state) smart.summary = SmartSummary::kNotAvailable;
            continue;
        }
        smart.attributes.assign(readings, readings + count);
        for (const SmartAttributeReading& r : smart.attributes)
            if (r.crossed) smart.summary = SmartSummary::kThresholdExceeded;
    }
}

// The outputs that show the statistics' counts; the check, the view and the
// wait don't, and leave the call out.
bool shows_stats(StatFormat format) {
    return format == StatFormat::kJson || format == StatFormat::kPrometheus ||
           format == StatFormat::kTextfile;
}

// The counts of the group's statistics text, read into a buffer of the
// size and with the arguments that qzadm -M -gs passes. A failed call
// leaves the group without them; the group counts as read all the same.
void read_stats(GroupState* group) {
    char* buffer = static_cast<char*>(kx::KXTL_Alloc(kStatsBufferRoom));
    if (buffer == nullptr) return;
    memset(buffer, 0, kStatsBufferRoom);
    if (kx::KX_BufferPrintApiGetStats(current_group_record(), buffer, 4, 0, 1) == kKxSuccess) {
        group->stats = parse_controller_stats(buffer, kStatsBufferRoom);
        group->stats_read = true;
    }
    kx::KXTL_Free(buffer);
}

// Reads one group, all from one state of the controller (nothing waits
// between its calls); false with the reason in state->error.
bool read_group(const StatRequest& request, int number, GroupState* group, StatState* state) {
    ReadingView view;
    group->group_id = number;
    current_group = group_index(number);
    if (current_group < 0) {
        state->error = "controller group " + std::to_string(number) + " is not present";
        return false;
    }
    group->snapshot = new_snapshot();
    if (group->snapshot == nullptr) {
        state->error = "out of memory";
        return false;
    }
    const int result = fetch_config_snapshot(current_group_record(), group->snapshot.get());
    if (result != 1) {
        state->error = "controller group " + std::to_string(number) +
                       (result == kConfigUnreadable ? ": could not read the configuration"
                                                    : ": the configuration could not be parsed");
        return false;
    }
    read_os_names(group);
    group->system_arrays = system_arrays();
    read_smart(group, request.smart);
    if (shows_stats(request.format)) read_stats(group);
    group->read = true;
    return true;
}

void select_groups(const StatRequest& request, std::vector<int>* numbers) {
    if (request.group_count > 0) {
        numbers->assign(request.groups, request.groups + request.group_count);
        return;
    }
    for (int i = 0; i < g_group_count; ++i) numbers->push_back(static_cast<int>(g_groups[i].group_id));
}

bool read_library(const StatRequest& request, StatState* state) {
    if (!bind_once(&state->error)) return false;
    if (read_controller_groups() != kKxSuccess) {
        state->error = "error reading from controller(s)";
        return false;
    }
    if (g_group_count == 0) {
        state->error = "no controllers found";
        return false;
    }
    state->library_read = true;
    read_host_facts(state);
    std::vector<int> numbers;
    select_groups(request, &numbers);
    bool all = true;
    for (int number : numbers) {
        state->groups.emplace_back();
        all = read_group(request, number, &state->groups.back(), state) && all;
    }
    current_group = -1;
    return all;
}

// The lines the layers below printed while reading, joined into one.
std::string one_line(const std::string& printed) {
    std::string out;
    size_t at = 0;
    while (at < printed.size()) {
        size_t end = printed.find('\n', at);
        if (end == std::string::npos) end = printed.size();
        if (end > at) out += (out.empty() ? "" : "; ") + printed.substr(at, end - at);
        at = end + 1;
    }
    return out;
}

// What was printed belongs to standard error: with the reason when the
// reading failed, else as a line of its own.
void note_printed(const std::string& printed, StatState* state) {
    const std::string line = one_line(printed);
    if (line.empty()) return;
    if (state->all_read) {
        fprintf(stderr, "qzstat: %s\n", line.c_str());
        return;
    }
    state->error += state->error.empty() ? line : ": " + line;
}

}  // namespace

bool read_stat_state(const StatRequest& request, StatState* state) {
    const auto start = std::chrono::steady_clock::now();
    *state = StatState{};
    StdoutCapture capture;
    scenario_fault().clear();
    state->all_read = read_library(request, state);
    if (!scenario_fault().empty()) {
        // Nothing read from a scenario that can't be used counts.
        *state = StatState{};
        state->error = scenario_fault();
    }
    note_printed(capture.finish(), state);
    state->duration_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return state->all_read;
}
