#include "stat/prometheus_output.h"

#include <cstdio>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/queries.h"
#include "stat/stat_words.h"

const char* const kDiskStates[] = {"NORMAL", "FAILED", "SmartErr", "OFFLINE", nullptr};
const char* const kArrayStates[] = {"NORMAL", "DEGRADED", "FAILED", "OFFLINE", nullptr};

namespace {

using Labels = std::vector<std::pair<const char*, std::string>>;

// One metric: its HELP and TYPE, then its series.
struct Family {
    const char* name;
    const char* type;
    const char* help;
    std::string series;
};

// Every metric the program writes, in output order. A metric without a
// series (no arrays, no task) still has its HELP and TYPE lines.
enum Metric {
    kUp, kScrapeDuration, kGroupUp, kControllerInfo, kDiskInfo, kDiskState, kDiskSize, kDiskFree,
    kDiskGlobalSpare, kDiskSmartAvailable, kDiskSmartExceeded, kArrayInfo, kArrayState, kArraySize,
    kArrayMembers, kArrayMissingMembers, kArraySpares, kArrayRedundant, kArrayHidden, kArraySystem,
    kTaskInfo, kTaskProgress, kMetricCount
};

// name, type, help of each Metric, in its order.
struct MetricSpec {
    const char* name;
    const char* type;
    const char* help;
};
constexpr MetricSpec kMetrics[] = {
    {"qzadm_up", "gauge", "1 when every selected controller group was read, else 0."},
    {"qzadm_scrape_duration_seconds", "gauge", "Time taken to read the controllers."},
    {"qzadm_group_up", "gauge", "1 when the controller group was read, else 0."},
    {"qzadm_controller_info", "gauge", "Controller model and BIOS version; always 1."},
    {"qzadm_disk_info", "gauge", "Disk model, firmware, serial number and type; always 1."},
    {"qzadm_disk_state", "gauge", "Disk state: 1 for the current state, 0 for the others."},
    {"qzadm_disk_size_bytes", "gauge", "Disk capacity."},
    {"qzadm_disk_free_bytes", "gauge", "Disk space not used by arrays."},
    {"qzadm_disk_global_spare", "gauge", "1 when the disk is a global spare."},
    {"qzadm_disk_smart_available", "gauge", "1 when the disk has a SMART summary (SAS disks have none)."},
    {"qzadm_disk_smart_threshold_exceeded", "gauge",
     "1 when the disk reports a SMART threshold crossed."},
    {"qzadm_array_info", "gauge", "Array name, RAID level, OS name and id; always 1."},
    {"qzadm_array_state", "gauge", "Array state: 1 for the current state, 0 for the others."},
    {"qzadm_array_size_bytes", "gauge", "Array capacity."},
    {"qzadm_array_members", "gauge", "Member slots of the array."},
    {"qzadm_array_missing_members", "gauge", "Member slots whose disk is missing or failed."},
    {"qzadm_array_dedicated_spares", "gauge", "Dedicated spares of the array."},
    {"qzadm_array_redundant", "gauge", "1 when the array's RAID level is redundant."},
    {"qzadm_array_hidden", "gauge", "1 when the array is hidden."},
    {"qzadm_array_system", "gauge", "1 when the array holds the system volume."},
    {"qzadm_array_task_info", "gauge", "The array's running background task and its state; always 1."},
    {"qzadm_array_task_progress_ratio", "gauge", "Progress of the array's background task, 0 to 1."},
};
static_assert(sizeof kMetrics / sizeof kMetrics[0] == kMetricCount, "one row per Metric");

std::vector<Family> families() {
    std::vector<Family> out;
    for (const MetricSpec& m : kMetrics) out.push_back({m.name, m.type, m.help, ""});
    return out;
}

std::string number_text(double value) {
    char text[40];
    snprintf(text, sizeof text, "%.17g", value);
    return text;
}

void add(Family* family, const Labels& labels, double value) {
    std::string line = family->name;
    if (!labels.empty()) {
        line += '{';
        for (size_t i = 0; i < labels.size(); ++i) {
            if (i > 0) line += ',';
            line += labels[i].first;
            line += "=\"" + prometheus_label_value(labels[i].second) + '"';
        }
        line += '}';
    }
    family->series += line + ' ' + number_text(value) + '\n';
}

// One series per known state and, for a word outside the list, its own.
void add_states(Family* family, const Labels& labels, const char* const* known,
                const std::string& current) {
    bool listed = false;
    for (const char* const* word = known; *word != nullptr; ++word) {
        Labels with = labels;
        with.emplace_back("state", *word);
        add(family, with, current == *word ? 1 : 0);
        listed = listed || current == *word;
    }
    if (listed) return;
    Labels with = labels;
    with.emplace_back("state", current);
    add(family, with, 1);
}

Labels disk_labels(int group, const DiskRecord& d) {
    return {{"group", std::to_string(group)}, {"disk", std::to_string(d.number)}};
}

void add_disk(std::vector<Family>& f, const GroupState& g, int slot) {
    const DiskRecord& d = g.snapshot->disks[slot];
    const Labels labels = disk_labels(g.group_id, d);
    Labels info = labels;
    info.insert(info.end(), {{"controller", std::to_string(d.controller)},
                             {"channel", std::to_string(d.channel)},
                             {"model", field_text(d.model)},
                             {"firmware", field_text(d.firmware)},
                             {"serial_number", field_text(d.serial_number)},
                             {"type", disk_type_word(d)},
                             {"port_type", disk_port_type(d)}});
    add(&f[kDiskInfo], info, 1);
    add_states(&f[kDiskState], labels, kDiskStates, disk_state_word(d));
    add(&f[kDiskSize], labels, static_cast<double>(sector_bytes(d.size_sectors)));
    add(&f[kDiskFree], labels, static_cast<double>(sector_bytes(d.free_sectors)));
    add(&f[kDiskGlobalSpare], labels, d.global_spare != 0);
    const SmartSummary smart = g.smart[slot].summary;
    add(&f[kDiskSmartAvailable], labels, smart != SmartSummary::kNotAvailable);
    if (smart != SmartSummary::kNotAvailable)
        add(&f[kDiskSmartExceeded], labels, smart == SmartSummary::kThresholdExceeded);
}

int missing_members(const ConfigSnapshot& s, const ArrayLayout& layout) {
    int missing = 0;
    for (int e = 0; e < layout_element_count(&layout); ++e) {
        const int slot = find_disk_index(&s, layout.elements[e].disk_number);
        if (layout.elements[e].disk_number == 0 || slot < 0 || field_is(s.disks[slot].state, "FAILED"))
            ++missing;
    }
    return missing;
}

void add_task(std::vector<Family>& f, const Labels& labels, const ArrayLayout& layout) {
    if (!task_running(layout)) return;
    Labels task = labels;
    task.emplace_back("task", field_text(layout.task_type));
    Labels info = task;
    info.emplace_back("state", field_text(layout.task_status));
    add(&f[kTaskInfo], info, 1);
    double ratio = static_cast<double>(layout.task_percent) / 100.0;
    if (!(ratio >= 0)) ratio = 0;  // also NaN
    if (ratio > 1) ratio = 1;
    add(&f[kTaskProgress], task, ratio);
}

void add_array(std::vector<Family>& f, const GroupState& g, int slot) {
    const ConfigSnapshot& s = *g.snapshot;
    const ArrayLayout& layout = s.arrays[slot].layouts[0];
    const Labels labels = {{"group", std::to_string(g.group_id)}, {"array", std::to_string(layout.number)}};
    Labels info = labels;
    info.insert(info.end(), {{"name", field_text(layout.display_name)},
                             {"level", field_text(layout.raid_type)},
                             {"os_name", g.os_names[slot]},
                             {"id", std::to_string(layout.id)}});
    add(&f[kArrayInfo], info, 1);
    std::string state = field_text(layout.state);
    if (any_layout_offline(&s, layout.number)) state = "OFFLINE";
    add_states(&f[kArrayState], labels, kArrayStates, state);
    add(&f[kArraySize], labels, static_cast<double>(sector_bytes(layout.size_sectors)));
    add(&f[kArrayMembers], labels, layout_element_count(&layout));
    add(&f[kArrayMissingMembers], labels, missing_members(s, layout));
    add(&f[kArraySpares], labels, clamp_count(layout.spare_count, kMaxSpares));
    add(&f[kArrayRedundant], labels, is_redundant_type(layout.raid_type) != 0);
    add(&f[kArrayHidden], labels, (layout.attributes & kAttrHidden) != 0);
    add(&f[kArraySystem], labels, holds_system(g.system_arrays, layout.number));
    add_task(f, labels, layout);
}

void add_group(std::vector<Family>& f, const GroupState& g) {
    add(&f[kGroupUp], {{"group", std::to_string(g.group_id)}}, g.read);
    if (!g.read) return;
    const ConfigSnapshot& s = *g.snapshot;
    for (int c = 0; c < clamp_count(s.controller_count, kMaxControllers); ++c) {
        const ControllerRecord& r = s.controllers[c];
        add(&f[kControllerInfo],
            {{"group", std::to_string(g.group_id)}, {"controller", std::to_string(r.number)},
             {"model", field_text(r.model)}, {"bios_version", field_text(r.bios_version)}},
            1);
    }
    for (int d = 0; d < clamp_count(s.disk_count, kMaxDiskSlots); ++d)
        if (!is_core_slot(s.disks[d])) add_disk(f, g, d);
    for (int a = 0; a < clamp_count(s.array_count, kMaxArrays); ++a) add_array(f, g, a);
}

}  // namespace

std::string prometheus_label_value(const std::string& text) {
    using Json = nlohmann::json;
    // The JSON writer's replacement of bytes that are not UTF-8, read back;
    // a text of ASCII alone is valid as it is.
    bool ascii = true;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    const std::string valid =
        ascii ? text
              : Json::parse(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace))
                    .get<std::string>();
    std::string out;
    for (const char c : valid) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else if ((c >= 0 && c < 0x20) || c == 0x7f) out += '?';
        else out += c;
    }
    return out;
}

std::string stat_prometheus(const StatState& state) {
    std::vector<Family> f = families();
    add(&f[kUp], {}, state.all_read);
    add(&f[kScrapeDuration], {}, state.duration_seconds);
    for (const GroupState& g : state.groups) add_group(f, g);
    std::string out;
    for (const Family& family : f) {
        out += std::string("# HELP ") + family.name + ' ' + family.help + '\n';
        out += std::string("# TYPE ") + family.name + ' ' + family.type + '\n';
        out += family.series;
    }
    return out;
}
