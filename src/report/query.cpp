// The query listings: controllers, disks and arrays of one controller
// group, as the administrator asked for them with -q or -qa.

#include "report/query.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "model/group_context.h"
#include "model/queries.h"
#include "text/console.h"
#include "platform/kx_api.h"
#include "platform/system_array.h"
#include "text/text_format.h"
#include "report/version_report.h"

namespace {

// The slot of the first of the snapshot's disk_count records that carries
// `disk_number`, whatever its type; -1 when none does.
int disk_slot_any_type(const ConfigSnapshot* s, int disk_number) {
    const int n = clamp_count(s->disk_count, kMaxDiskSlots);
    for (int i = 0; i < n; ++i)
        if (s->disks[i].number == disk_number) return i;
    return -1;
}

// A size as a listing shows it.
struct SizeText {
    char text[kQueryTextRoom];
};

// The size texts of one listing. The disks of a group are mostly alike,
// and so are the sizes and free space on them, and the sizes of its
// arrays: a count met a moment before is copied from the texts kept for
// the last few, not formatted again.
class SizeTexts {
public:
    SizeText of(uint64_t sectors) {
        for (const Kept& k : kept_)
            if (k.filled && k.sectors == sectors) return k.size;
        Kept& k = kept_[next_];
        next_ = (next_ + 1) % kKept;
        k.filled = true;
        k.sectors = sectors;
        format_sector_size(sectors, k.size.text, sizeof k.size.text);
        return k.size;
    }

private:
    static constexpr size_t kKept = 4;
    struct Kept {
        bool filled = false;
        uint64_t sectors = 0;
        SizeText size{};
    };
    Kept kept_[kKept];
    size_t next_ = 0;
};

// The snapshot's record of a listed array, or null after saying that the
// number names none.
const ArrayRecord* listed_array(const ConfigSnapshot* s, int number) {
    const int index = find_array_index(s, number);
    if (index < 0) {
        qz_printf("array %d is not a valid array\n", number);
        return nullptr;
    }
    return &s->arrays[index];
}

// The OS name and Sys texts of an array. A hidden array is known to have
// no OS device, so neither the library nor the host is asked about it.
struct OsFacts {
    char os_name[32];
    const char* sys;
};

// Whether an array holds the system volume, for the arrays of one listing
// (or of a whole query run): the host is asked at most once, and only when
// a listed array needs it.
class SystemArrayLookup {
public:
    bool holds_system(int array_number) {
        if (!asked_) arrays_ = system_arrays();
        asked_ = true;
        return ::holds_system(arrays_, array_number);
    }

private:
    bool asked_ = false;
    SystemArrays arrays_{};
};

OsFacts os_facts(const ArrayLayout& layout, SystemArrayLookup* system) {
    OsFacts facts{};
    if (layout.attributes & kAttrHidden) {
        qz_snprintf(facts.os_name, sizeof facts.os_name, "Hidden");
        facts.sys = "No";
        return facts;
    }
    if (kx::KX_ApiArrayToOsDevice(current_group_record(), layout.number, facts.os_name) != kKxSuccess)
        qz_snprintf(facts.os_name, sizeof facts.os_name, "none");
    facts.os_name[sizeof facts.os_name - 1] = '\0';  // the library fills at most 32 bytes
    facts.sys = system->holds_system(layout.number) ? "Yes" : "No";
    return facts;
}

void print_array_row(const ArrayLayout& layout, SystemArrayLookup* system, SizeTexts* sizes) {
    const OsFacts facts = os_facts(layout, system);
    char os_field[kQueryTextRoom];
    os_name_field(facts.os_name, os_field, sizeof os_field);
    const SizeText size = sizes->of(layout.size_sectors);
    char percent_text[kQueryTextRoom];
    format_task_percent(layout.task_percent, 5, false, percent_text, sizeof percent_text);
    char name_field[kQueryTextRoom];
    array_name_field(layout.display_name, name_field, sizeof name_field);

    const bool idle = field_is(layout.task_type, "NOT_ACTIVE");
    const char* scan_text = (layout.attributes & kAttrScan) ? "Yes " : "No  ";
    const char* hide_text = (layout.attributes & kAttrHidden) ? "YES" : "NO ";
    const char* task_state_text = idle ? "     ..." : layout.task_status;
    const char* percent_column = idle ? " ... " : percent_text;
    // One format for the whole row: each call costs more than its fields.
    qz_printf("%2d %7s"
              " %10s "
              "%-3s "
              "%-9s %7s %-4s 0x%016" PRIx64 " %-12s %-13s %2s %2s %3s %-12s\n",
              layout.number, layout.raid_type, os_field, facts.sys, layout.state, size.text, hide_text,
              layout.id, layout.task_type, task_state_text, percent_column, layout.cache, scan_text,
              name_field);
}

int print_array_table(const ConfigSnapshot* s, const QuerySelection* selection,
                      SystemArrayLookup* system) {
    qz_printf("\n");
    qz_printf("A   Type    OS Name   Sys  State     Size   Hide        Id             Task       "
              "Task State     %%   CA Scan                Name\n");
    qz_printf("-- ------- ---------- --- --------- ------- ---- ------------------ ------------ "
              "------------- ----- -- ---- -------------------------------\n");
    SizeTexts sizes;
    int found = 0;
    const int n = clamp_count(selection->array_count, QuerySelection::kMaxArrays);
    for (int k = 0; k < n; ++k) {
        if (const ArrayRecord* array = listed_array(s, selection->arrays[k])) {
            print_array_row(array->layouts[0], system, &sizes);
            ++found;
        }
    }
    return found;
}

// The array block above the first layout's section.
void print_array_block(const ArrayRecord& array, const ConfigSnapshot* s,
                       SystemArrayLookup* system) {
    const ArrayLayout& first = array.layouts[0];
    qz_printf("%s<ARRAY:%d>\n\n", "", first.number);
    const OsFacts facts = os_facts(first, system);
    qz_printf("      OS Name: .......... %s\n", facts.os_name);
    qz_printf("      System Device: ... %-3s\n", facts.sys);
    if (first.display_name[0] == '\0' || field_is(first.display_name, "NONE"))
        qz_printf("   Array name: .......... <none>\n");
    else
        qz_printf("   Array name: .......... \"%-s\"\n", first.display_name);
    qz_printf("           Id: .......... 0x%016" PRIx64 "\n", first.id);
    qz_printf("        Cache: .......... %-s\n", first.cache);
    qz_printf("       Hidden: .......... %-s\n", (first.attributes & kAttrHidden) ? "YES" : "NO ");
    if (first.attributes & kAttrScan)
        qz_printf("   Array Scan: .......... Yes\n");
    else
        qz_printf("   Array Scan: .......... No\n");
    if (!field_is(first.task_type, "NOT_ACTIVE")) {
        if (field_is(first.task_type, "COPY")) {
            qz_printf("        Task: ........... %-s ", first.task_type);
            qz_printf("%d->%d\n", array_number_by_id(s, first.copy_from_id),
                      array_number_by_id(s, first.copy_to_id));
        } else {
            qz_printf("        Task: ........... %-s\n", first.task_type);
        }
        qz_printf("        Priority: ....... %-d\n", task_priority_level(first.task_priority));
        char percent[kQueryTextRoom];
        format_task_percent(first.task_percent, 5, true, percent, sizeof percent);
        qz_printf("        Completed: ...... %s%%\n", percent);
    }
    qz_printf("    LockCount: .......... %d\n", first.lock_count);
}

// The member tables of one layout. A grid that claims more members than
// the layout's 32 element slots shows only the slots that exist: rows stop
// at the last slot, and a group with no slot left is not shown at all.
void print_member_grid(const ArrayLayout& layout, const ConfigSnapshot* s) {
    const char* indent = "            ";  // 12
    int groups = layout.first_count;
    int per_group = layout.second_count;
    if (layout.first_count > 1 && layout.second_count == 1) {
        groups = 1;
        per_group = layout.first_count;
    }
    if (groups <= 1) {
        qz_printf("\n");
    } else {
        qz_printf("%s%-7s\n", "        ", "");
    }
    char title[sizeof layout.raid_type];
    if (field_is(layout.raid_type, "RAID10N"))
        qz_snprintf(title, sizeof title, "RAID1n");
    else if (field_is(layout.raid_type, "RAID10"))
        qz_snprintf(title, sizeof title, "RAID1");
    else if (field_is(layout.raid_type, "RAID50"))
        qz_snprintf(title, sizeof title, "RAID5");
    else
        qz_snprintf(title, sizeof title, "%s", layout.raid_type);

    for (int g = 0; g < groups && g < kMaxElements; ++g) {
        const int64_t first_slot = static_cast<int64_t>(g) * (per_group > 0 ? per_group : 0);
        if (per_group > 0 && first_slot >= kMaxElements) break;
        if (groups > 1)
            qz_printf("%s%-7s Disk  Used     Offset  State\n", indent, title);
        else
            qz_printf("%s        Disk  Used     Offset  State\n", indent);
        qz_printf("%s        ----  -------  ------- ---------------\n", indent);
        for (int64_t slot = first_slot; slot < first_slot + per_group && slot < kMaxElements; ++slot) {
            const ElementRecord& element = layout.elements[slot];
            char disk_text[kQueryTextRoom];
            spare_disk_text(s, element.disk_number, disk_text, sizeof disk_text);
            char used[kQueryTextRoom];
            format_sector_size(element.size_sectors, used, sizeof used);
            char offset[kQueryTextRoom];
            format_sector_size(element.start_offset, offset, sizeof offset);
            char state[kQueryTextRoom];
            member_disk_state_text(s, element.disk_number, state, sizeof state);
            qz_printf("%s        %-4s %7s   %7s %7s %7s\n", indent, disk_text, used, offset, state,
                      element.error);
        }
        qz_printf("\n");
    }
}

void print_layout_section(const ArrayRecord& array, int layout_index, const ConfigSnapshot* s) {
    const ArrayLayout& layout = array.layouts[layout_index];
    const char* task = array.layouts[0].task_type;
    const bool reshaping = strcmp(task, "TRANSFORM") == 0 || strcmp(task, "RESTORE") == 0;
    const char* indent = "    ";
    if (reshaping && layout_index == 0) {
        qz_printf("\n%sSource Type\n", indent);
        qz_printf("%s-----------\n", indent);
    } else if (reshaping && layout_index == 1) {
        qz_printf("%sDestination Type\n", indent);
        qz_printf("%s----------------\n", indent);
    } else {
        qz_printf("\n%sArray Type\n", indent);
        qz_printf("%s----------\n", indent);
    }
    qz_printf("%s%-7s\n\n", indent, layout.raid_type);

    indent = "        ";
    char size_text[kQueryTextRoom];
    format_sector_size(layout.size_sectors, size_text, sizeof size_text);
    qz_printf("%sState: .......... %-7s\n", indent, layout.state);
    qz_printf("%sCapacity: ....... %-7s\n", indent, size_text);
    if (is_parity_or_striped_mirror(layout.raid_type)) {
        if (layout.distributed_spare != 0)
            qz_printf("%sDistributed Spare:%d\n", indent, layout.distributed_spare);
        else
            qz_printf("%sDistributed Spare:<none>\n", indent);
    }
    if (is_redundant_type(layout.raid_type)) {
        qz_printf("%sDedicated Spare:  ", indent);
        const int spares = clamp_count(layout.spare_count, kMaxSpares);
        if (spares > 0) {
            for (int k = 0; k < spares; ++k) {
                char text[kQueryTextRoom];
                spare_disk_text(s, layout.spares[k].disk_number, text, sizeof text);
                qz_printf("%s ", text);
            }
            qz_printf("\n");
        } else {
            qz_printf("<none>\n");
        }
    }
    print_member_grid(layout, s);
}

int print_array_detail(const ConfigSnapshot* s, const QuerySelection* selection,
                       SystemArrayLookup* system) {
    bool first_layout = true;
    int found = 0;
    const int n = clamp_count(selection->array_count, QuerySelection::kMaxArrays);
    for (int k = 0; k < n; ++k) {
        const ArrayRecord* listed = listed_array(s, selection->arrays[k]);
        if (listed == nullptr) continue;
        ++found;
        const ArrayRecord& array = *listed;
        const char* task = array.layouts[0].task_type;
        // The second layout of an array that is being created or checked is
        // the controller's working copy, not a shape of its own.
        const bool second_hidden = strcmp(task, "CREATE") == 0 || strcmp(task, "CHECK") == 0 ||
                                   strcmp(task, "CHECK_BITMAP") == 0;
        const int layouts = clamp_count(array.layout_count, kMaxLayouts);
        for (int li = 0; li < layouts; ++li) {
            if (li == 1 && second_hidden) continue;
            if (first_layout) {
                qz_printf("\n");
                first_layout = false;
            }
            if (li == 0) print_array_block(array, s, system);
            print_layout_section(array, li, s);
        }
    }
    return found;
}

int list_arrays(const ConfigSnapshot* s, const QuerySelection* selection,
                SystemArrayLookup* system) {
    if (selection->array_count == 0) return 0;
    if (s->array_count == 0) {
        qz_printf("\n<no arrays present>\n");
        return 0;
    }
    qz_printf("\n<ARRAY LIST>\n");
    if (selection->verbose == 0) return print_array_table(s, selection, system);
    return print_array_detail(s, selection, system);
}

// The system arrays for every group a query lists in this process. A query
// changes nothing, neither on a controller nor on the host, and the host's
// system volumes and the units its driver presents are the same whichever
// group is listed: the host is asked at most once per run, not once per
// group. (The management library's calls, the OS device of each array
// among them, are still made for every array.)
SystemArrayLookup query_run_system_arrays;

}  // namespace

void format_task_percent(float value, int width, bool left, char* text, size_t room) {
    if (left)
        qz_snprintf(text, room, "%-*.2f", width, static_cast<double>(value));
    else
        qz_snprintf(text, room, "%0*.2f", width, static_cast<double>(value));
}

void format_sector_size(uint64_t sectors, char* text, size_t room) {
    if (room == 0) return;
    if ((sectors >> 63) != 0 || sectors == 0) {
        qz_snprintf(text, room, "0.0MB");
        return;
    }
    // The tests and divisions use the single-precision value on purpose:
    // its rounding decides where a size crosses into the next unit.
    const double bytes = static_cast<double>(static_cast<int64_t>(sectors)) * 512.0;
    const float megabytes = static_cast<float>(bytes / 1000000.0);
    if (megabytes < 1000.0f)
        qz_snprintf(text, room, "%0.1fMB", static_cast<double>(megabytes));
    else if (megabytes < 1000000.0f)
        qz_snprintf(text, room, "%0.1fGB", static_cast<double>(megabytes / 1000.0f));
    else
        qz_snprintf(text, room, "%0.1fTB", static_cast<double>(megabytes / 1000000.0f));
}

const char* disk_cache_text(const DiskRecord* disk) {
    static const char* const kTexts[] = {"NC", "W ", "R ", "RW"};
    return kTexts[disk->features & kFeatureCacheBits];
}

void spare_disk_text(const ConfigSnapshot* s, int disk_number, char* text, size_t room) {
    if (disk_number != 0 && disk_slot_any_type(s, disk_number) >= 0)
        qz_snprintf(text, room, "%-2d", disk_number);
    else
        qz_snprintf(text, room, "%-s", "missing");
}

void member_disk_state_text(const ConfigSnapshot* s, int disk_number, char* text, size_t room) {
    const int slot = disk_slot_any_type(s, disk_number);
    if (slot >= 0)
        qz_snprintf(text, room, "%-8s", s->disks[slot].state);
    else
        qz_snprintf(text, room, "%-4s", "missing");
}

int task_priority_level(int32_t task_priority) {
    uint32_t value = static_cast<uint32_t>(task_priority);
    if (value < 10) value = 10;
    if (value > 90) value = 100;
    return 11 - static_cast<int>(value / 10);
}

void array_name_field(const char* display_name, char* text, size_t room) {
    if (display_name[0] == '\0' || strcmp(display_name, "NONE") == 0 || strcmp(display_name, "none") == 0) {
        qz_snprintf(text, room, "%14s...", "");
        return;
    }
    const size_t length = strlen(display_name);
    const int pad = length < 32 ? static_cast<int>(32 - length) / 2 : 0;
    qz_snprintf(text, room, "%*s%s", pad, "", display_name);
}

void os_name_field(const char* os_name, char* text, size_t room) {
    const size_t length = strlen(os_name);
    qz_snprintf(text, room, "%10s", length > 10 ? os_name + (length - 10) : os_name);
}

int query_command(const ConfigSnapshot* s, const QuerySelection* selection) {
    if (selection->array_count == 0 && selection->controller_count == 0 && selection->disk_count == 0) {
        qz_printf("no controllers, arrays, or disks supplied try -qa instead\n");
        return 0;
    }
    print_version_report();
    int found = print_controller_list(s, selection);
    found += print_disk_list(s, selection);
    found += list_arrays(s, selection, &query_run_system_arrays);
    return found > 0 ? 1 : 0;
}

int print_controller_list(const ConfigSnapshot* s, const QuerySelection* selection) {
    if (selection->controller_count == 0) return 0;
    qz_printf("\n<CONTROLLER LIST>\n");
    const int controllers = clamp_count(s->controller_count, kMaxControllers);
    if (controllers == 0) {
        qz_printf("<no controllers found>\n");
        return 0;
    }
    int found = 0;
    qz_printf("%40sPCI    PCI\n", "");
    qz_printf("%22sSerial     Port  Vendor Device   BIOS\n", "");
    qz_printf("Number     Type       Number     Count  Id     Id     Version\n");
    qz_printf("------ ------------ ------------ ----- ------ ------ ---------\n");
    const int n = clamp_count(selection->controller_count, QuerySelection::kMaxControllers);
    for (int k = 0; k < n; ++k) {
        const int position = selection->controllers[k];
        // Also refuses the positions the snapshot's table has no room for.
        if (position < 0 || position > s->controller_count - 1 || position >= controllers) {
            qz_printf("controller %d not found\n", position);
            continue;
        }
        const ControllerRecord& c = s->controllers[position];
        qz_printf("  %d    %-12s %12" PRIx64, c.number, c.model, c.serial_number);
        qz_printf("  %2d   0x%04x 0x%04x %s\n", c.port_count, c.pci_vendor_id, c.pci_device_id,
                  c.bios_version);
        ++found;
    }
    return found;
}

int print_disk_list(const ConfigSnapshot* s, const QuerySelection* selection) {
    if (selection->disk_count == 0) return 0;
    int found = 0;
    qz_printf("\n<DISK LIST>                                           Largest\n");
    qz_printf("               Disk       Port      Port            Free   Free    G    SMART Ctrl     "
              "Model       Firmware      Serial\n");
    qz_printf("Disk  State    Type       Type      Speed   Size    Space  Space   S Ca Poll  Chan     "
              "Number      Version       Number\n");
    qz_printf("---- -------- ------- ------------ ------- ------- ------- ------- - -- ----- ---- "
              "--------------- -------- ---------------\n");
    const DiskSlots slots(s);
    SizeTexts sizes;
    const int n = clamp_count(selection->disk_count, QuerySelection::kMaxDisks);
    for (int k = 0; k < n; ++k) {
        const int number = selection->disks[k];
        const int index = slots.find(number);
        if (index < 0) {
            qz_printf("disk %d invalid\n", number);
            continue;
        }
        const DiskRecord& d = s->disks[index];
        const char* state = field_is(d.state, "SMART_Error") ? "SmartErr" : d.state;
        const char* type = field_is(d.type, "Unknown") ? "New" : d.type;
        const char* port_type = "";
        if (d.port_type & kPortSas)
            port_type = "SAS";
        else if (d.port_type & kPortSataNcq)
            port_type = "SATA-II/NCQ";
        else if (d.port_type & kPortSata)
            port_type = "SATA";
        const char* speed = "";
        if (d.port_type & kPort1_5Gb)
            speed = "1.5Gb/s";
        else if (d.port_type & kPort3Gb)
            speed = "3Gb/sec";
        const SizeText size = sizes.of(d.size_sectors);
        const SizeText free_space = sizes.of(d.free_sectors);
        const SizeText largest = sizes.of(d.largest_free_sectors);
        const char* spare = d.global_spare ? "Y" : "-";
        const char* poll = (d.features & kFeatureSmartPoll) ? " on  " : " off ";
        // Model and serial number show at most 15 characters.
        qz_printf("%-4d %-8s %-7s %-12s %-7s %7s %7s %7s %s %s %s %1d:%1d  %-15.15s %-8s %-.15s\n", d.number,
                  state, type, port_type, speed, size.text, free_space.text, largest.text, spare,
                  disk_cache_text(&d), poll, d.controller,
                  d.channel, d.model, d.firmware, d.serial_number);
        ++found;
    }
    return found;
}

int print_array_list(const ConfigSnapshot* s, const QuerySelection* selection) {
    SystemArrayLookup system;
    return list_arrays(s, selection, &system);
}
