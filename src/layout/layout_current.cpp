/*
 * Turns a configuration snapshot into a CurrentLayout: one CurrentDisk for each disk slot that is
 * not a core slot, and one CurrentArray for each array, taken from its first layout record, with
 * sectors turned into MB. declared_layout then turns that view into the DeclaredLayout that show
 * writes. It leaves out arrays that have no name, repeat an earlier name or have a type no level
 * row knows, and it says why for each of them in left_out.
 */
#include "layout/layout_current.h"

#include <cctype>
#include <cstring>

#include "model/queries.h"

namespace {

// Integer division truncates, so 4095 sectors become 1 MB.
constexpr uint64_t kSectorsPerMb = 2048;

// N comes from the array type, so only fixed char arrays can be passed, and strnlen never reads
// past them.
template <size_t N>
std::string field_string(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// The cast to unsigned char keeps tolower from getting a negative value for bytes above 127.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// The controller's "NONE" is an array without a name.
std::string array_name(const ArrayLayout& layout) {
    // Both spellings count as no name, and the array is then left out by declared_layout.
    const std::string name = field_string(layout.display_name);
    return name == "NONE" || name == "none" ? "" : name;
}

CurrentArray current_array(const ArrayLayout& layout, const SystemArrays& system) {
    CurrentArray a;
    a.number = layout.number;
    a.name = array_name(layout);
    a.raid_type = field_string(layout.raid_type);
    // Null for a raid_type no row knows. "VOLUME" always gives the volume row, never linear.
    a.level = level_by_controller(a.raid_type.c_str());
    a.sets = layout.first_count;
    a.per_set = layout.second_count;
    a.size_mb = layout.size_sectors / kSectorsPerMb;
    const int members = layout_element_count(&layout);
    for (int e = 0; e < members; ++e) a.disks.push_back(layout.elements[e].disk_number);
    // member_mb is read from the first element only and stays 0 when there are no members.
    if (members > 0) a.member_mb = layout.elements[0].size_sectors / kSectorsPerMb;
    // Lowered so that "RW" becomes "rw", the word a layout file uses.
    a.cache = lower(field_string(layout.cache));
    a.hidden = (layout.attributes & kAttrHidden) != 0;
    const int spares = clamp_count(layout.spare_count, kMaxSpares);
    for (int s = 0; s < spares; ++s) a.spares.push_back(layout.spares[s].disk_number);
    a.system = holds_system(system, layout.number);
    // A task is kept only when the field is neither empty nor "NOT_ACTIVE".
    if (!field_is(layout.task_type, "NOT_ACTIVE") && layout.task_type[0] != '\0')
        a.task = field_string(layout.task_type);
    a.state = field_string(layout.state);
    return a;
}

}  // namespace

CurrentLayout current_layout(const ConfigSnapshot& s, const SystemArrays& system) {
    CurrentLayout layout;
    const int disks = clamp_count(s.disk_count, kMaxDiskSlots);
    for (int d = 0; d < disks; ++d) {
        const DiskRecord& record = s.disks[d];
        // Core slots are skipped, so they never appear as disks.
        if (is_core_slot(record)) continue;
        CurrentDisk disk;
        disk.number = record.number;
        disk.initialised = field_is(record.type, "Disk");
        disk.size_mb = record.size_sectors / kSectorsPerMb;
        disk.largest_free_mb = record.largest_free_sectors / kSectorsPerMb;
        disk.global_spare = record.global_spare != 0;
        layout.disks.push_back(disk);
    }
    const int arrays = clamp_count(s.array_count, kMaxArrays);
    for (int a = 0; a < arrays; ++a) layout.arrays.push_back(current_array(s.arrays[a].layouts[0], system));
    return layout;
}

const CurrentDisk* find_current_disk(const CurrentLayout& layout, int number) {
    for (const CurrentDisk& d : layout.disks)
        if (d.number == number) return &d;
    return nullptr;
}

// `names` holds only the names already accepted, so a repeat is checked against accepted arrays
// only. The reason for leaving an array out is picked in order: no name, then repeated name, then
// unknown type.
DeclaredLayout declared_layout(const CurrentLayout& layout, std::vector<std::string>* left_out) {
    DeclaredLayout spec;
    std::vector<std::string> names;
    for (const CurrentArray& a : layout.arrays) {
        bool repeated = false;
        for (const std::string& n : names) repeated = repeated || n == a.name;
        if (a.name.empty() || repeated || a.level == nullptr) {
            left_out->push_back("array " + std::to_string(a.number) +
                                (a.name.empty() ? " has no name"
                                 : repeated     ? " has the name of an earlier array"
                                                : " is of a type a layout can't declare (" + a.raid_type + ")"));
            continue;
        }
        names.push_back(a.name);
        DeclaredArray s;
        s.name = a.name;
        s.level = a.level->level;
        s.disks = a.disks;
        // Only levels whose sets are of sub_member disks (raid10n, raid50) get sub_member, taken
        // from the disks per set.
        if (a.level->sub_members) s.sub_member = a.per_set;
        s.size_mb = a.size_mb;
        s.cache = a.cache;
        s.hidden = a.hidden;
        s.spares = a.spares;
        spec.arrays.push_back(std::move(s));
    }
    std::vector<int> globals;
    for (const CurrentDisk& d : layout.disks)
        if (d.global_spare) globals.push_back(d.number);
    // Always set, even when empty, so the written file manages global spares. prune stays false.
    spec.global_spares = globals;
    return spec;
}
