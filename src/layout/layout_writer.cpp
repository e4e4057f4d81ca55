/*
 * Writes a DeclaredLayout as a layout file: JSON indented by two spaces, ending in a newline. Keys
 * always come in the same order. Optional fields appear only when set, and an absent array is
 * written as just its name and state.
 */
#include "layout/layout_current.h"

#include <nlohmann/json.hpp>

namespace {

nlohmann::ordered_json disk_json(const std::vector<int>& disks) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int d : disks) list.push_back(d);
    return list;
}

nlohmann::ordered_json array_json(const DeclaredArray& a) {
    nlohmann::ordered_json j;
    j["name"] = a.name;
    if (a.absent) {
        j["state"] = "absent";
        return j;
    }
    j["level"] = level_row(a.level).word;
    j["disks"] = disk_json(a.disks);
    // A sub_member of 0 means none was given, so it is left out.
    if (a.sub_member != 0) j["sub_member"] = a.sub_member;
    if (a.size_mb) j["size_mb"] = *a.size_mb;
    if (a.cache) j["cache"] = *a.cache;
    if (a.hidden) j["hidden"] = *a.hidden;
    if (a.spares) j["spares"] = disk_json(*a.spares);
    return j;
}

}  // namespace

std::string layout_text(const DeclaredLayout& spec) {
    nlohmann::ordered_json j;
    j["arrays"] = nlohmann::ordered_json::array();
    for (const DeclaredArray& a : spec.arrays) j["arrays"].push_back(array_json(a));
    if (spec.global_spares) j["global_spares"] = disk_json(*spec.global_spares);
    // prune is written only when true; leaving it out reads back as false.
    if (spec.prune) j["prune"] = true;
    return j.dump(2) + "\n";
}
