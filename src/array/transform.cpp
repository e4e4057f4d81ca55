// The transform command: turns an array into one of another level, on
// other disks or of another size. It checks the request against the
// snapshot, asks the library how large the destination can be, settles the
// size and starts the transformation, which the controller then carries
// out as a background task. The first broken rule ends the command, so the
// order of the stages below is part of what users see.
#include "array/transform.h"

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstring>

#include "array/array_arguments.h"
#include "array/create_request.h"
#include "array/raid_levels.h"
#include "model/config_parser.h"
#include "model/group_context.h"
#include "model/options.h"
#include "model/queries.h"
#include "model/snapshot.h"
#include "text/console.h"
#include "platform/kx_api.h"

namespace {

// Capacity of `disks`, and the limit handed to `take_number_list`, so a list longer than this is
// never stored past the array.
constexpr int kMaxTransformDisks = 64;
// Size of the answer buffer for `KX_ApiGetTransformInfo`, zeroed before each call.
constexpr size_t kTransformInfoBytes = 140;
// Byte offset within that answer from which `maximum_from_answer` reads the largest destination
// size.
constexpr size_t kTransformInfoMaxOffset = 32;
constexpr int kSourceNameRoom = 32;  // 31 characters and the NUL

// Codes start at `kFirstOwnSwitch` so they follow the shared codes; `kCodeNoMatch` stays last and
// is the code the option table reports for an unknown switch.
enum TransformCode : int {
    kCodeArray = kFirstOwnSwitch,
    kCodeDisk,
    kCodeSubMember,
    kCodeSize,
    kCodeDSpare,
    kCodeMaxSize,
    kCodePriority,
    kCodeSameSize,
    kCodeNoMatch,
};

// Printed by `print_transform_help`; the RAID type list comes from `QZ_RAID_TYPES_HELP`, joined in
// by literal concatenation.
constexpr const char kTransformHelp[] =
    "       \n"
    "qzadm -T\n"
    "\n"
    "TRANSFORM\n"
    "---------\n"
    "       Long form:\n"
    "              qzadm --transform <raid_type> --array <num> --disk <list>\n"
    "                               [--size <size_mb>] [--same-size]\n"
    "                               [--sub-member <num>] [--d-spare]\n"
    "                               [--max-size] [--priority <1..10>]\n"
    "                               [--controller-group <group number>]\n"
    "       Short form:\n"
    "              qzadm -T <raid_type> -a <num> -d <list> [-s <size_mb>]\n"
    "                       [-ss] [-sub <num>] [-ds] [ -ms] [-p <1..10>] [-cg <group number>]\n"
    "\n"
    QZ_RAID_TYPES_HELP
    "\n"
    "OPTIONS\n"
    "       -sub, --sub-member <num>\n"
    "              Number of disks in each sub-member (set) of a RAID10n or\n"
    "              RAID50 destination. For RAID50 only the first whole sets of\n"
    "              the disk list are used.\n"
    "\n"
    "       -s, --size <size_mb>\n"
    "              Destination size in MB, at most 10 digits.\n"
    "\n"
    "       -ss, --same-size\n"
    "              The destination gets the size of the source array. This is\n"
    "              the default when --size is not given.\n"
    "\n"
    "       -ds, --d-spare\n"
    "              Enable the distributed spare option for RAID5, RAID50, RAID10\n"
    "              or RAID10n.\n"
    "\n"
    "       -ms, --max-size\n"
    "              Print the largest possible destination size; nothing is\n"
    "              transformed.\n"
    "\n"
    "       -p, --priority <1..10>\n"
    "              Priority of the background transformation task, 10 being the\n"
    "              highest.\n"
    "\n"
    "       -a, --array <num>\n"
    "              The array to transform.\n"
    "\n"
    "       -d, --disk <list>\n"
    "              The disks of the destination, by number, or * for all disks.\n"
    "\n"
    "       -cg, --controller-group <group number>\n"
    "              The controller group of the array.\n"
    "\n"
    "EXAMPLES\n"
    "       qzadm -T --raid5 --array 1 --disk * --d-spare --size 100000\n"
    "              Array 1 becomes a 100000 MB RAID5 with distributed spare on\n"
    "              all disks.\n"
    "\n"
    "       qzadm -T -r10 -a 2 -d 1 2 3 4 5 6 -ms\n"
    "              Largest size of a RAID10 on disks 1 to 6 made from array 2.\n";

// Filled by the switch handlers while parsing, then read by each later stage of
// `transform_command`; one static instance is reset at the start of every command.
struct TransformRequest {
    const ConfigSnapshot* snapshot;  // the group's, read by the command
    int source_number;
    int source_index;
    char source_name[kSourceNameRoom];
    uint32_t raid_level;  // level code until the rules pass, then the type code
    int disks[kMaxTransformDisks];
    int disk_count;
    DiskNameSlots disk_names;
    int32_t sub_member;
    int d_spare;
    int priority;
    uint64_t size_mb;
    int max_size;
    int same_size;
    uint32_t set_count;
    uint32_t disks_per_set;
};

int take_array(TransformRequest& r, const SwitchArgs& a) {
    static constexpr ArrayRule kRules[] = {
        {ArrayCheck::kNotNumber, "array number missing\n"},
        {ArrayCheck::kNotOneDigit, "invalid array number\n"},
        {ArrayCheck::kNotFound, "array %d not found\n"},
    };
    if (take_array_number(a, r.snapshot, kRules, &r.source_number) == kStop) return kStop;
    // Only reached after `take_array_number` passed its not-found rule, so the index names an
    // existing array; its first layout's device name is the source passed to the library, cut to
    // 31 characters by `snprintf`.
    r.source_index = find_array_index(r.snapshot, r.source_number);
    snprintf(r.source_name, sizeof r.source_name, "%s",
             r.snapshot->arrays[r.source_index].layouts[0].device_name);
    // Returns 2 for the switch and its one value, as `take_size` and `take_priority` do.
    return 2;
}

int take_disks(TransformRequest& r, const SwitchArgs& a) {
    static constexpr ListRules kRules = {
        "missing disk list\n", ListStar::kEveryDisk, "disk number, bad argument <%s>\n",
        "duplicate disk %d\n", nullptr, "parse error <%s>\n",
        "missing disk list\n"};
    // `*` stands for every disk and a repeated number is refused; `used` is how many argument
    // slots the list took.
    const int used = take_number_list(a, r.snapshot, kRules, {r.disks, &r.disk_count, kMaxTransformDisks});
    if (used == kStop) return kStop;
    // A parsed list still fails when any listed disk is absent from the snapshot.
    return check_disks_present(r.snapshot, r.disks, r.disk_count) ? used : kStop;
}

int take_size(TransformRequest& r, const SwitchArgs& a) {
    if (!a.has_value()) {
        qz_printf("missing size argument\n");
        return kStop;
    }
    return size_value_taken(a.value(), SizeRuleOrder::kLengthFirst, &r.size_mb) ? 2 : kStop;
}

int take_priority(TransformRequest& r, const SwitchArgs& a) {
    if (!a.has_value()) {
        qz_printf("no priority specified\n");
        return kStop;
    }
    return read_priority_argument(a.value(), "task priority", &r.priority) ? 2 : kStop;
}

// Only the level code is stored here; `level_rules_pass` turns it into the type code later.
int take_level(TransformRequest& r, const SwitchArgs& a) { return take_level_code(&r.raid_level, a.code); }

int take_sub_member(TransformRequest& r, const SwitchArgs& a) {
    return take_sub_member_value(a, &r.sub_member);
}

using Switch = SwitchDeclaration<TransformRequest>;

constexpr std::array kTransformTargetSwitches = std::to_array<Switch>({
    {{"-a", "--array", kCodeArray, "Array number to transform"}, take_array},
    {{"-d", "--disk", kCodeDisk, "Disk list"}, take_disks},
});
constexpr std::array kTransformOwnSwitches = std::to_array<Switch>({
    {{"-sub", "--sub-member", kCodeSubMember, "Count of disks in each sub-member of RAID10n or RAID50"},
     take_sub_member},
    {{"-s", "--size", kCodeSize, "Array size in MB, defaults to largest possible"}, take_size},
    {{"-ds", "--d-spare", kCodeDSpare,
      "Enable distributed spare option for RAID5, RAID50, RAID10,\n%s or RAID10N"},
     set_switch<&TransformRequest::d_spare, 1>},
    {{"-ms", "--max-size", kCodeMaxSize,
      "Prints the maximum possible destination size for an array,\n%s but does not transform an "
      "array"},
     set_switch<&TransformRequest::max_size, 1>},
    {{"-p", "--priority", kCodePriority, "Sets the background transformation task property"},
     take_priority},
    {{"-ss", "--same-size", kCodeSameSize,
      "Sets the destination array size to the same value as the source array size"},
     set_switch<&TransformRequest::same_size, 1>},
});
// Parse order and table order: the target switches, then the level switches, then this command's
// own.
constexpr auto kTransformSwitches = joined(
    joined(kTransformTargetSwitches, level_switches<TransformRequest>(take_level)),
    kTransformOwnSwitches);
constexpr auto kTransformOptions = option_rows(kTransformSwitches);
constexpr OptionTable kTransformOptionTable = option_table(kTransformOptions, kCodeNoMatch);

// The level's rules; on success the level becomes its type code with its
// set layout.
bool level_rules_pass(TransformRequest& r) {
    // With no level switch given, `raid_level` is still 0 from the reset, and the lookup is
    // expected to fail here.
    const RaidLevel* level = raid_level_by_code(static_cast<int>(r.raid_level));
    if (level == nullptr) {
        qz_printf("error, no RAID type specified\n");
        return false;
    }
    // The disk count, priority, distributed spare flag and sub-member count are what the level's
    // transform rules are judged on; a rule's message is printed with "-T" filled in.
    const LevelFacts facts = {static_cast<uint32_t>(r.disk_count), 0, r.priority, r.d_spare,
                              r.sub_member, 0};
    if (const char* message =
            first_broken_rule(level->transform_rules, level->transform_rule_count, facts)) {
        qz_printf(message, "-T");
        return false;
    }
    // From here `raid_level` holds the type code, and `set_count`/`disks_per_set` are set.
    // `disk_names_filled` and both library calls depend on these, so this stage must run first.
    r.raid_level = level->type_code;
    set_layout_for(level->layout, static_cast<uint32_t>(r.disk_count),
                   static_cast<uint32_t>(r.sub_member), &r.set_count, &r.disks_per_set);
    return true;
}

// For example, 2 sets of 3 disks give 6, so a seventh listed disk is left out of the names and the
// counts.
int total_disk_count(const TransformRequest& r) {
    return static_cast<int>(r.set_count * r.disks_per_set);
}

// The names of the disks the layout uses: a RAID50 list is cut to whole
// sets, the rest of it is not passed on.
bool disk_names_filled(TransformRequest& r) {
    const int total = total_disk_count(r);
    // Bounded by both the layout's total and the listed count, so slot d always holds the name of
    // the d-th listed disk.
    for (int d = 0; d < total && d < r.disk_count; ++d) {
        const int index = find_disk_index_checked(r.snapshot, r.disks[d]);
        // A disk that cannot be found ends the command; no further slots are filled.
        if (index < 0) return false;
        fill_name_slot(r.disk_names.slots, kDiskNameSlotCount, d,
                       r.snapshot->disks[index].device_name);
    }
    return true;
}

// Checked in this order: a running task on the source, then a missing or zero array number, then a
// LEGACY source, which needs create-copy instead.
bool source_transformable(const TransformRequest& r) {
    const int index = find_array_index(r.snapshot, r.source_number);
    if (task_active(r.snapshot, r.source_number)) {
        qz_printf("can't transform while %s task is active\n",
                  r.snapshot->arrays[index].layouts[0].task_type);
        return false;
    }
    if (r.source_number == 0 || index < 0) {
        qz_printf("no valid array selected\n");
        return false;
    }
    if (field_is(r.snapshot->arrays[index].layouts[0].raid_type, "LEGACY")) {
        qz_printf("can't transform LEGACY type array, use create-copy command\n");
        return false;
    }
    return true;
}

bool transform_maximum_known(const TransformRequest& r, uint64_t* maximum_mb) {
    unsigned char info[kTransformInfoBytes] = {};
    // Asks with the same group, source, type code, disk count, set layout, first name slot and
    // spare flag as `transform_call` later uses, so the maximum applies to that request.
    const int result = kx::KX_ApiGetTransformInfo(
        current_group_record(), r.source_name, static_cast<int>(r.raid_level),
        total_disk_count(r), 0, 0, 1, 0, static_cast<int>(r.set_count),
        static_cast<int>(r.disks_per_set), r.disk_names.slots[0], 0, 0, 0, r.d_spare, 1, info);
    return maximum_from_answer(result, info + kTransformInfoMaxOffset, maximum_mb);
}

// Shifting by 11 divides the sector count by 2048, so 4194304 sectors give 2048 MB.
uint64_t source_size_mb(const TransformRequest& r) {
    return r.snapshot->arrays[find_array_index(r.snapshot, r.source_number)]
               .layouts[0]
               .size_sectors >>
           11;
}

// --max-size: whether, and up to which size, the transformation is possible.
int report_maximum(TransformRequest& r, uint64_t maximum_mb) {
    // The two switches conflict. The function returns 0 without asking about size.
    if (r.same_size) {
        qz_printf("--same-size and --max-size not allowed at the same time\n");
        return 0;
    }
    // Without `--size`, the source's size is compared. The result is 1 whether or not the size
    // fits; only the printed line differs.
    if (r.size_mb == 0) r.size_mb = source_size_mb(r);
    if (r.size_mb <= maximum_mb) {
        qz_printf("Maximum Possible Size: %" PRId64 "\n", static_cast<int64_t>(maximum_mb));
    } else {
        qz_printf("No transform is possible due to insufficient space left on the selected "
                  "drive(s).\n");
    }
    return 1;
}

// The destination size; a size above the maximum is only warned about, the
// library's answer decides.
void settle_size(TransformRequest& r, uint64_t maximum_mb) {
    // `--same-size` overrides a given `--size`.
    if (r.same_size || r.size_mb == 0) r.size_mb = source_size_mb(r);
    // The size is kept even when it exceeds the maximum; the transform call's result decides.
    if (r.size_mb > maximum_mb) {
        qz_printf("size of %" PRId64 " is larger than maximum possible size of %" PRId64 "\n",
                  static_cast<int64_t>(r.size_mb), static_cast<int64_t>(maximum_mb));
    }
    // The source size taken above has not yet passed the clamp in `transform_command`, so it is
    // checked against the OS limit here.
    if (r.size_mb > os_size_limit_mb) {
        qz_printf("size too large, setting to OS limit %dMB\n", static_cast<int>(os_size_limit_mb));
        r.size_mb = os_size_limit_mb;
    }
}

int transform_call(const TransformRequest& r) {
    // The 64-bit size goes to the library as two words, `low_word` then `high_word`.
    return kx::KX_ApiTransformLogicalDevice(
        current_group_record(), r.source_name, static_cast<int>(r.raid_level),
        total_disk_count(r), 0, 0, low_word(r.size_mb), high_word(r.size_mb),
        static_cast<int>(r.set_count), static_cast<int>(r.disks_per_set), r.disk_names.slots[0], 0,
        r.priority, 0, r.d_spare, 0);
}

}  // namespace

// The switch table for the lookup, the same one the parser here uses.
const OptionTable kTransformSwitchTable = kTransformOptionTable;

void print_transform_help() { qz_print_text(kTransformHelp); }

// Returns 1 when the transform started or the maximum was reported, and 0 when any stage stops.
int transform_command(ConfigSnapshot* snapshot, int count, char** args) {
    read_config_snapshot(current_group_record(), snapshot);
    // The request holds 20 KB of name slots; one per process is enough.
    static TransformRequest r;
    // Clears every field, so nothing from an earlier call in the same process carries over.
    r = TransformRequest{};
    r.snapshot = snapshot;
    uint64_t maximum_mb = 0;
    // Short-circuit order: parse, level rules, disk names, source checks, then the maximum query.
    // The first failure ends the command before any later stage runs.
    if (!parse_switches(kTransformSwitches, kTransformOptionTable, "parse error <%s>\n", r, count,
                        args) ||
        !level_rules_pass(r) || !disk_names_filled(r) ||
        !source_transformable(r) || !transform_maximum_known(r, &maximum_mb)) {
        return 0;
    }
    // Clamped before the max-size report, so a given size above the OS limit is compared at the
    // limit.
    clamp_to_os_limit(r.size_mb);
    // With `--max-size` the command only reports; no transformation is started.
    if (r.max_size) return report_maximum(r, maximum_mb);
    settle_size(r, maximum_mb);
    // Any result other than `kKxSuccess` counts as failure. Success here only means the background
    // task was started.
    if (transform_call(r) != kKxSuccess) {
        qz_printf("error transforming array, check arguments\n");
        return 0;
    }
    qz_printf("transform started successfully\n");
    return 1;
}
