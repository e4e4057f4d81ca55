#include "stat/json_output.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "model/queries.h"
#include "report/query.h"
#include "report/smart_report.h"
#include "report/version_report.h"
#include "stat/stat_words.h"

namespace {

// Keys in the order written here, which is the order of the listings.
using Json = nlohmann::ordered_json;

Json text_or_null(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

Json hex_id(uint64_t id) {
    char text[24];
    snprintf(text, sizeof text, "0x%016" PRIx64, id);
    return text;
}

Json controller_json(const ControllerRecord& c) {
    char serial[24];
    snprintf(serial, sizeof serial, "%" PRIx64, c.serial_number);
    return {{"number", c.number},
            {"model", field_text(c.model)},
            {"bios_version", field_text(c.bios_version)},
            {"serial_number", serial},
            {"bus", field_text(c.bus_name)},
            {"port_count", c.port_count},
            {"pci_vendor_id", c.pci_vendor_id},
            {"pci_device_id", c.pci_device_id}};
}

// The numbers of the arrays that hold the disk as a member.
Json disk_arrays(const ConfigSnapshot& s, int disk_number) {
    Json numbers = Json::array();
    const int arrays = clamp_count(s.array_count, kMaxArrays);
    for (int a = 0; a < arrays; ++a) {
        const int number = s.arrays[a].layouts[0].number;
        if (is_member(&s, number, disk_number)) numbers.push_back(number);
    }
    return numbers;
}

Json smart_json(const DiskSmart& smart, bool with_attributes) {
    Json out = {{"summary", smart_summary_word(smart.summary)}};
    if (!with_attributes) return out;
    Json attributes = Json::array();
    for (const SmartAttributeReading& r : smart.attributes)
        attributes.push_back({{"id", r.id},
                              {"name", smart_attribute_name(r.id)},
                              {"value", r.value},
                              {"worst", r.worst},
                              {"threshold", r.threshold},
                              {"threshold_exceeded", r.crossed}});
    out["attributes"] = attributes;
    return out;
}

Json disk_json(const ConfigSnapshot& s, const DiskRecord& d, const DiskSmart& smart,
               bool with_attributes) {
    return {{"number", d.number},
            {"state", disk_state_word(d)},
            {"type", disk_type_word(d)},
            {"port_type", text_or_null(disk_port_type(d))},
            {"port_speed", text_or_null(disk_port_speed(d))},
            {"size_bytes", sector_bytes(d.size_sectors)},
            {"free_bytes", sector_bytes(d.free_sectors)},
            {"largest_free_bytes", sector_bytes(d.largest_free_sectors)},
            {"global_spare", d.global_spare != 0},
            {"cache", disk_cache_word(d)},
            {"smart_polling", (d.features & kFeatureSmartPoll) != 0},
            {"controller", d.controller},
            {"channel", d.channel},
            {"model", field_text(d.model)},
            {"firmware", field_text(d.firmware)},
            {"serial_number", field_text(d.serial_number)},
            {"arrays", disk_arrays(s, d.number)},
            {"smart", smart_json(smart, with_attributes)}};
}

// The percentage as the listing rounds it (two decimals), not the float's
// binary tail; 0 for a value that is no number.
double task_percent(float percent) {
    if (!std::isfinite(percent)) return 0;
    return std::round(static_cast<double>(percent) * 100) / 100;
}

Json task_json(const ArrayLayout& layout) {
    if (!task_running(layout)) return nullptr;
    return {{"type", field_text(layout.task_type)},
            {"state", field_text(layout.task_status)},
            {"percent", task_percent(layout.task_percent)},
            {"priority", task_priority_level(layout.task_priority)}};
}

Json members_json(const ConfigSnapshot& s, const ArrayLayout& layout) {
    Json members = Json::array();
    const int elements = layout_element_count(&layout);
    for (int e = 0; e < elements; ++e) {
        const ElementRecord& element = layout.elements[e];
        const int slot = find_disk_index(&s, element.disk_number);
        const bool present = element.disk_number != 0 && slot >= 0;
        members.push_back({{"disk", present ? Json(element.disk_number) : Json(nullptr)},
                           {"state", present ? disk_state_word(s.disks[slot]) : "missing"},
                           {"size_bytes", sector_bytes(element.size_sectors)},
                           {"offset_bytes", sector_bytes(element.start_offset)}});
    }
    return members;
}

Json spares_json(const ArrayLayout& layout) {
    Json spares = Json::array();
    const int count = clamp_count(layout.spare_count, kMaxSpares);
    for (int k = 0; k < count; ++k) spares.push_back(layout.spares[k].disk_number);
    return spares;
}

Json linked_copy_json(const ConfigSnapshot& s, const ArrayLayout& layout) {
    if (layout.copy_from_id == 0 && layout.copy_to_id == 0) return nullptr;
    const int from = linked_array_number(s, layout.copy_from_id);
    const int to = linked_array_number(s, layout.copy_to_id);
    return {{"from", from ? Json(from) : Json(nullptr)}, {"to", to ? Json(to) : Json(nullptr)}};
}

Json array_json(const GroupState& group, int slot) {
    const ConfigSnapshot& s = *group.snapshot;
    const ArrayLayout& layout = s.arrays[slot].layouts[0];
    const std::string name = field_text(layout.display_name);
    const bool unnamed = name.empty() || name == "NONE" || name == "none";
    return {{"number", layout.number},
            {"raid_level", field_text(layout.raid_type)},
            {"state", field_text(layout.state)},
            {"size_bytes", sector_bytes(layout.size_sectors)},
            {"os_name", text_or_null(group.os_names[slot])},
            {"system_array", holds_system(group.system_arrays, layout.number)},
            {"hidden", (layout.attributes & kAttrHidden) != 0},
            {"id", hex_id(layout.id)},
            {"cache", field_text(layout.cache)},
            {"scan", (layout.attributes & kAttrScan) != 0},
            {"name", unnamed ? Json(nullptr) : Json(name)},
            {"members", members_json(s, layout)},
            {"dedicated_spares", spares_json(layout)},
            {"task", task_json(layout)},
            {"linked_copy", linked_copy_json(s, layout)}};
}

Json group_json(const GroupState& group, bool with_attributes) {
    Json out = {{"group_id", group.group_id}, {"read", group.read}};
    Json controllers = Json::array(), disks = Json::array(), arrays = Json::array(),
         tasks = Json::array();
    if (group.read) {
        const ConfigSnapshot& s = *group.snapshot;
        for (int c = 0; c < clamp_count(s.controller_count, kMaxControllers); ++c)
            controllers.push_back(controller_json(s.controllers[c]));
        for (int d = 0; d < clamp_count(s.disk_count, kMaxDiskSlots); ++d)
            if (!is_core_slot(s.disks[d]))
                disks.push_back(disk_json(s, s.disks[d], group.smart[d], with_attributes));
        for (int a = 0; a < clamp_count(s.array_count, kMaxArrays); ++a) {
            arrays.push_back(array_json(group, a));
            Json task = arrays.back()["task"];
            if (task.is_null()) continue;
            task["array"] = s.arrays[a].layouts[0].number;
            tasks.push_back(task);
        }
    }
    out["controllers"] = controllers;
    out["disks"] = disks;
    out["arrays"] = arrays;
    out["tasks"] = tasks;
    return out;
}

Json host_json(const StatState& state) {
    Json drivers = Json::object();
    for (const DriverVersion& driver : state.drivers) drivers[driver.file] = text_or_null(driver.version);
    return {{"computer_name", text_or_null(state.computer_name)},
            {"qzadm_version", kToolVersion},
            {"drivers", drivers}};
}

}  // namespace

std::string stat_json(const StatState& state, bool with_smart_attributes) {
    Json document = {{"schema_version", kStatSchemaVersion},
                     {"complete", state.all_read},
                     {"host", host_json(state)}};
    Json groups = Json::array();
    for (const GroupState& group : state.groups) groups.push_back(group_json(group, with_smart_attributes));
    document["groups"] = groups;
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
