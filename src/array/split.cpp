// The split command: splits a mirrored array (RAID1, RAID1n, RAID10,
// RAID10n) into two arrays, either as the library chooses (--default) or
// by the disks given, which must be spread evenly over the mirrors. The
// split-off array is hidden unless --no-hide is given; a rescan follows a
// successful split. The first broken rule ends the command.
#include "array/split.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "array/array_arguments.h"
#include "array/raid_levels.h"
#include "model/config_parser.h"
#include "model/group_context.h"
#include "model/options.h"
#include "model/queries.h"
#include "model/snapshot.h"
#include "text/console.h"
#include "platform/kx_api.h"

namespace {

// Stands for "no -a given". split_command starts array_number at this value, and
// mirrored_array_given tests for it.
constexpr int kNoArray = 0xFFFF;
constexpr int kMaxSplitDisks = 64;
constexpr int kSplitNameSlots = 257;  // the array's name, then the disks'

enum SplitCode : int {
    kCodeArray = 1,
    kCodeDisk,
    kCodeNoHide,
    kCodeDefault,
    kCodeNoMatch,
};

constexpr const char kSplitHelp[] =
    "qzadm -S\n"
    "\n"
    "SPLIT\n"
    "-----\n"
    "       Long form:\n"
    "              qzadm --split --array <num> --disk <list> [--no-hide]\n"
    "                    [--controller-group <group number>]\n"
    "       Short form:\n"
    "              qzadm -S -a <num> -d <list> [-nh] [-cg <group number>]\n"
    "\n"
    "       Long form:\n"
    "              qzadm --split --array <num> --default [--no-hide]\n"
    "                    [--controller-group <group number>]\n"
    "       Short form:\n"
    "              qzadm -S -a <num> -def [-nh] [-cg <group number>]\n"
    "\n"
    "OPTIONS\n"
    "       -nh, --no-hide\n"
    "              Leave the split-off array visible to the operating system;\n"
    "              by default it is hidden.\n"
    "\n"
    "       -def, --default\n"
    "              Let the controller choose the disks to split off; no disks\n"
    "              need be given.\n"
    "\n"
    "       -a, --array <num>\n"
    "              The mirrored array to split: RAID1, RAID1n, RAID10 or\n"
    "              RAID10n.\n"
    "\n"
    "       -d, --disk <list>\n"
    "              The member disks that make up the split-off array.\n"
    "\n"
    "       -cg, --controller-group <group number>\n"
    "              The controller group of the array.\n"
    "\n"
    "EXAMPLES\n"
    "       qzadm -S --array 1 --default\n"
    "              Splits the RAID10 array 1; afterwards there are two arrays,\n"
    "              one of them hidden.\n"
    "\n"
    "       qzadm -S --array 2 --disk 3 4 7 8 --no-hide\n"
    "              Splits four disks off the RAID10n array 2 and leaves the new\n"
    "              array visible. An equal number of disks must be selected\n"
    "              from each mirror.\n";

// Filled by the switch handlers, then checked in the order split_command sets out. split_names
// keeps the array's device name in slot 0 and the listed disks' names from slot 1 on, 80
// characters apart.
struct SplitRequest {
    const ConfigSnapshot* snapshot;  // the group's, read by the command
    int array_number;
    int array_index;
    int disks[kMaxSplitDisks];
    int disk_count;
    // 1 hides the split-off array and is the default; --no-hide sets it to 0.
    int hide;
    bool default_split;
    char split_names[kSplitNameSlots][kNameSlotWidth];
};

int take_array(SplitRequest& r, const SwitchArgs& a) {
    // The digit test comes after the lookup: "05" names array 5 and is
    // refused all the same.
    static constexpr ArrayRule kRules[] = {
        {ArrayCheck::kNoValue, "missing array argument\n"},
        {ArrayCheck::kNotNumber, "array number missing\n"},
        {ArrayCheck::kOutOfRange, "invalid array number\n"},
        {ArrayCheck::kNotFound, "array %d not found\n"},
        {ArrayCheck::kNotOneDigit, "invalid array number\n"},
    };
    if (take_array_number(a, r.snapshot, kRules, &r.array_number) == kStop) return kStop;
    r.array_index = find_array_index(r.snapshot, r.array_number);
    // Slot 0 gets the array's device name here; array_splittable later refuses the split when this
    // slot is empty.
    fill_name_slot(r.split_names, kSplitNameSlots, 0,
                   r.snapshot->arrays[r.array_index].layouts[0].device_name);
    return 2;
}

int take_disks(SplitRequest& r, const SwitchArgs& a) {
    static constexpr ListRules kRules = {
        "missing disk list\n", ListStar::kNothing, "disk number, bad argument <%s>\n",
        nullptr,               nullptr, "parse error <%s>\n",
        nullptr};
    // Up to kMaxSplitDisks disk numbers are stored in r.disks, with the count in r.disk_count.
    return take_number_list(a, r.snapshot, kRules, {r.disks, &r.disk_count, kMaxSplitDisks});
}

using Switch = SwitchDeclaration<SplitRequest>;

constexpr std::array kSplitSwitches = std::to_array<Switch>({
    {{"-a", "--array", kCodeArray, "Array number to split"}, take_array},
    {{"-d", "--disk", kCodeDisk, "Disks to split off"}, take_disks},
    {{"-nh", "--no-hide", kCodeNoHide,
      "Does not hide the split off array from the OS, default is to\n%s hide"},
     set_switch<&SplitRequest::hide, 0>},
    {{"-def", "--default", kCodeDefault,
      "Split an array using the default settings, no disks need be\n%s specified"},
     set_switch<&SplitRequest::default_split, true>},
});
constexpr auto kSplitOptions = option_rows(kSplitSwitches);
constexpr OptionTable kSplitOptionTable = option_table(kSplitOptions, kCodeNoMatch);

// Looks the array up again by number each time, and returns null when it is no longer found.
const ArrayLayout* array_layout(const SplitRequest& r) {
    const int index = find_array_index(r.snapshot, r.array_number);
    return index < 0 ? nullptr : &r.snapshot->arrays[index].layouts[0];
}

bool mirrored_array_given(const SplitRequest& r) {
    if (r.array_number == kNoArray) {
        qz_printf("no array specified\n");
        return false;
    }
    const auto& type = r.snapshot->arrays[r.array_index].layouts[0].raid_type;
    // The type field is compared against upper-case words, so RAID1n and RAID10n are matched as
    // "RAID1N" and "RAID10N".
    if (!field_is(type, "RAID1") && !field_is(type, "RAID1N") && !field_is(type, "RAID10") &&
        !field_is(type, "RAID10N")) {
        qz_printf("split requires RAID1, RAID1n, RAID10, or RAID10N array type\n");
        return false;
    }
    return true;
}

bool is_listed(const SplitRequest& r, int disk) {
    for (int d = 0; d < r.disk_count; ++d) {
        if (r.disks[d] == disk) return true;
    }
    return false;
}

bool is_element(const ArrayLayout& layout, int disk) {
    const int elements = layout_element_count(&layout);
    for (int e = 0; e < elements; ++e) {
        if (layout.elements[e].disk_number == disk) return true;
    }
    return false;
}

// The listed disks' names after the array's, in the order of the array's
// elements. A listed disk that is no member is refused here, so that the
// names handed on always match the count.
bool disks_in_element_order(SplitRequest& r) {
    if (r.disk_count == 0) {
        qz_printf("no disks selected and default option not selected, check arguments\n");
        return false;
    }
    const ArrayLayout* layout = array_layout(r);
    if (layout == nullptr) {
        qz_printf("array %d is not a valid array\n", r.array_number);
        return false;
    }
    // Starts at 1 because slot 0 already holds the array's name.
    int slot = 1;
    const int elements = layout_element_count(layout);
    // The outer loop runs over elements, so names follow element order, not list order. With
    // elements 5, 3, 8 and the list "8 5", slot 1 gets disk 5 and slot 2 gets disk 8. A disk
    // listed twice gets two slots.
    for (int e = 0; e < elements; ++e) {
        for (int d = 0; d < r.disk_count; ++d) {
            if (r.disks[d] != layout->elements[e].disk_number) continue;
            const int index = find_disk_index(r.snapshot, r.disks[d]);
            fill_name_slot(r.split_names, kSplitNameSlots, slot++,
                           index < 0 ? "" : r.snapshot->disks[index].device_name);
        }
    }
    for (int d = 0; d < r.disk_count; ++d) {
        if (!is_element(*layout, r.disks[d])) {
            qz_printf("disk %d is not a member of array %d\n", r.disks[d], r.array_number);
            return false;
        }
    }
    return true;
}

bool array_splittable(const SplitRequest& r) {
    if (task_active(r.snapshot, r.array_number)) {
        qz_printf("can't split while %s task is active\n", array_layout(r)->task_type);
        return false;
    }
    if (array_layout(r) == nullptr) {
        qz_printf("array %d is not a valid array\n", r.array_number);
        return false;
    }
    // The split adds one array, so eight existing arrays leave no room.
    if (r.snapshot->array_count >= 8) {
        qz_printf("the maximum of 8 arrays already exist, split not allowed\n");
        return false;
    }
    if (r.split_names[0][0] == '\0') {
        qz_printf("no array specified, use --array or -a option\n");
        return false;
    }
    return true;
}

// Every mirror gives up the same number of its disks, at least one.
bool spread_evenly(const SplitRequest& r) {
    const ArrayLayout* layout = array_layout(r);
    // first_count is used as the number of mirrors and second_count as the disks per mirror.
    // Mirror m's elements run from m * per_mirror up to (m + 1) * per_mirror.
    const int mirrors = layout->first_count;
    // The disk count must divide evenly among the mirrors: 4 disks over 3 mirrors are refused at
    // once.
    if (mirrors <= 0 || r.disk_count % mirrors != 0) {
        qz_printf("impossible to split using selected drives\n");
        return false;
    }
    const int per_mirror = layout->second_count;
    int first = -1;
    for (int m = 0; m < mirrors; ++m) {
        int taken = 0;
        for (int e = m * per_mirror; e < (m + 1) * per_mirror && e < kMaxElements; ++e) {
            if (is_listed(r, layout->elements[e].disk_number)) ++taken;
        }
        if (first < 0) first = taken;
        // Each mirror must match the first mirror's count and give up at least one disk. With 2
        // mirrors of 3 disks, two from each pass, but three from one and one from the other fail.
        if (per_mirror <= 0 || taken == 0 || taken != first) {
            qz_printf("an equal number of disks must be selected from each mirror\n");
            return false;
        }
    }
    return true;
}

int split_call(const SplitRequest& r) {
    // The default split passes no counts and no names, and leaves the choice of disks to the
    // library.
    if (r.default_split) {
        return kx::KX_ApiSplitLogicalDevice(current_group_record(), r.split_names[0],
                                            kTypeStripeMirror, 0, 0, 0, nullptr, r.hide, 1);
    }
    const int mirrors = array_layout(r)->first_count;
    // Passes the disk count, the mirror count and the per-mirror share, for example 4, 2 and 2,
    // plus the address of slot 1, where the disk names begin.
    return kx::KX_ApiSplitLogicalDevice(current_group_record(), r.split_names[0],
                                        kTypeStripeMirror, r.disk_count, mirrors,
                                        r.disk_count / mirrors, r.split_names[1], r.hide, 1);
}

}  // namespace

const OptionTable kSplitSwitchTable = kSplitOptionTable;

void print_split_help() { qz_print_text(kSplitHelp); }

// A fresh snapshot is read first. After parsing, the checks run in order: mirrored array, disk
// order, splittable state, even spread, then the library call. Only a successful split triggers
// the rescan and returns 1.
int split_command(ConfigSnapshot* snapshot, int count, char** args) {
    read_config_snapshot(current_group_record(), snapshot);
    static SplitRequest r;
    r = SplitRequest{};
    r.snapshot = snapshot;
    r.array_number = kNoArray;
    r.array_index = -1;
    r.hide = 1;
    if (!parse_switches(kSplitSwitches, kSplitOptionTable, "unknown option <%s>\n", r, count, args) ||
        !mirrored_array_given(r))
        return 0;
    // With --default, any disk list is neither checked nor passed on, since split_call ignores it
    // in that case.
    if (!r.default_split && !disks_in_element_order(r)) return 0;
    if (!array_splittable(r)) return 0;
    if (!r.default_split && !spread_evenly(r)) return 0;
    if (split_call(r) != kKxSuccess) {
        qz_printf("error splitting array, check arguments\n");
        return 0;
    }
    kx::KX_ApiRescan(current_group_record(), 0, 1);
    qz_printf("%s split completed successfully\n", r.default_split ? "default" : "advanced");
    return 1;
}
