// The create command: checks a new array's level, disks, spares and
// settings against the group's snapshot, asks the library how large it can
// be, settles the size and creates it. Every rule prints its own message and
// the first broken one ends the command, so the order of the stages below is
// part of what users see.
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstring>

#include "array/create.h"
#include "array/create_request.h"
#include "array/raid_levels.h"
#include "model/group_context.h"
#include "model/options.h"
#include "model/config_parser.h"
#include "model/queries.h"
#include "model/snapshot.h"
#include "text/console.h"
#include "platform/kx_api.h"

namespace {

using namespace create_codes;

constexpr const char kCreateHelp[] =
    "qzadm -C\n"
    "\n"
    "CREATE\n"
    "------\n"
    "       Long form:\n"
    "              qzadm --create <raid_type> --disk <list> [--size <size_mb>]\n"
    "                             [--sub-member <num>] [--spare-disk <list>] \n"
    "                             [--no-sync] [--d-spare] [--cache <r,rw,w,nc>]\n"
    "                             [--max-size] [--name \"name\"] [--priority <1..10>]\n"
    "                             [--preferred-id <64bit_hex>][--zero][--scan-array]\n"
    "                             [--controller-group <group number>]\n"
    "       Short form:\n"
    "              qzadm -C <raid_type> -d <list> [-s <size_mb>] [-sub <num>]\n"
    "                       [-sp <list>] [-ns] [-ds] [-ca <r, rw, w, nc>] [-ms]\n"
    "                       [-n \"name\"] [-p <1..10>] [-pid <64bit_hex>][-z][-sa][-cg <group number>]\n"
    "\n"
    QZ_RAID_TYPES_HELP
    "\n"
    "OPTIONS\n"
    "       -sub, --sub-member <num>\n"
    "              Number of disks in each sub-member (set) of a RAID10n or\n"
    "              RAID50 array. The disk count must be a multiple of it.\n"
    "\n"
    "       -sp, --spare-disk <list>\n"
    "              Up to 4 disks to assign as dedicated spares of the new array.\n"
    "              Not available for linear, volume and RAID0.\n"
    "\n"
    "       -s, --size <size_mb>\n"
    "              Array size in MB, at most 10 digits. Defaults to the largest\n"
    "              size the disks allow, within the operating system's limit.\n"
    "\n"
    "       -ns, --no-sync\n"
    "              Skip the background synchronisation of a redundant array.\n"
    "\n"
    "       -ds, --d-spare\n"
    "              Enable the distributed spare option for RAID5, RAID50, RAID10\n"
    "              or RAID10n.\n"
    "\n"
    "       -ca, --cache <r,rw,w,nc>\n"
    "              Cache setting: r (read), w (write-back), rw (both, the\n"
    "              default) or nc (no cache).\n"
    "\n"
    "       -ms, --max-size\n"
    "              Print the largest possible size of the array; nothing is\n"
    "              created.\n"
    "\n"
    "       -n, --name \"name\"\n"
    "              A name of up to 31 characters for the array; the characters\n"
    "              ^ ( ) | = and the comma are not allowed.\n"
    "\n"
    "       -p, --priority <1..10>\n"
    "              Priority of the background initialisation task, 10 being the\n"
    "              highest. Not available for linear, volume and RAID0.\n"
    "\n"
    "       -pid, --preferred-id <64bit_hex>\n"
    "              The array's 64-bit id in hexadecimal, for example\n"
    "              0xabcdef9871234748. At least 8 bits must be set, not all 64,\n"
    "              and no other array may use it. Defaults to a random id.\n"
    "\n"
    "       -led, --leave-existing-data\n"
    "              Leave the data on the disks untouched after the create.\n"
    "\n"
    "       -d, --disk <list>\n"
    "              The disks of the array, by number, or * for all disks.\n"
    "\n"
    "       -sa, --scan-array\n"
    "              Run a background array scan when the controller is idle.\n"
    "\n"
    "       -z, --zero\n"
    "              Use the fast zero option instead of the slower scrub create.\n"
    "\n"
    "       -cg, --controller-group <group number>\n"
    "              The controller group to create the array on.\n"
    "\n"
    "EXAMPLES\n"
    "       qzadm -C --raid5 --disk *\n"
    "              RAID5 of the largest possible size on all disks.\n"
    "\n"
    "       qzadm -C -r50 -sub 4 -s 1000000 -d 1 2 3 4 5 6 7 8\n"
    "              1000000 MB RAID50 of eight disks, four in each sub-member.\n"
    "\n"
    "       qzadm -C -r1 -d 1 2 -sp 3 -ns\n"
    "              RAID1 with disk 3 as its spare, without background\n"
    "              initialisation.\n"
    "\n"
    "       qzadm -C -r5 -ds -ms -d *\n"
    "              Maximum size of a RAID5 with distributed spare on all disks.\n";

// The disks are checked for presence right at -d, so a missing disk is reported before any later
// switch is parsed; create-copy's -d leaves out this step.
int take_disks(CreateRequest& r, const SwitchArgs& a) {
    const int used = take_disk_list(r, a);
    if (used == kStop || !disks_and_spares_present(r)) return kStop;
    return used;
}

int take_name(CreateRequest& r, const SwitchArgs& a) {
    // create refuses more characters in a name than create-copy does: ^ ( ) | = and the comma.
    if (!check_array_name(a.value(), "^()|=,", "characters ^()|=, are not allowed in name string\n"))
        return kStop;
    snprintf(r.name, sizeof r.name, "%s", a.value());
    return 2;
}

int take_priority(CreateRequest& r, const SwitchArgs& a) {
    if (!a.has_value()) {
        qz_printf("missing task priority\n");
        return kStop;
    }
    return take_priority_value(r, a.value());
}

int take_preferred_id(CreateRequest& r, const SwitchArgs& a) {
    if (!a.has_value()) {
        qz_printf("missing preferred id\n");
        return kStop;
    }
    return take_preferred_id_value(r, a.value());
}

using Switch = SwitchDeclaration<CreateRequest>;

// The -led and -z rows store their flag bits, not 1, so create_flags can OR those fields in
// directly.
constexpr std::array kCreateOwnSwitches = std::to_array<Switch>({
    {{"-sub", "--sub-member", kCodeSubMember, "Count of disks in each sub-member of RAID10n or RAID50"},
     take_sub_member},
    {{"-sp", "--spare-disk", kCodeSpare, "Spare disk to assign"}, take_spares},
    {{"-d", "--disk", kCodeDisk, "Disk list"}, take_disks},
    {{"-s", "--size", kCodeSize, "Array size in MB, defaults to largest possible"}, take_size},
    {{"-ns", "--no-sync", kCodeNoSync,
      "If set no backgound sync of redundant types will be\n%s performed"},
     set_switch<&CreateRequest::no_sync, 1>},
    {{"-ds", "--d-spare", kCodeDSpare,
      "Enable distributed spare option for RAID5, RAID50, RAID10\n%s or RAID10"},
     set_switch<&CreateRequest::d_spare, 1>},
    {{"-ca", "--cache", kCodeCache, "Cache setting, defaults to \"rw\""}, take_cache},
    {{"-ms", "--max-size", kCodeMaxSize,
      "Prints the maximum possible size for an array, but does\n%s not create an array"},
     set_switch<&CreateRequest::max_size, 1>},
    {{"-n", "--name", kCodeName, "Gives the array a user supplied name"}, take_name},
    {{"-p", "--priority", kCodePriority, "Set the background initialization task priority"},
     take_priority},
    {{"-pid", "--preferred-id", kCodePreferredId,
      "Sets the 64bit array id, defaults to randomly generatend"},
     take_preferred_id},
    {{"-led", "--leave-existing-data", kCodeLeaveData,
      "Leaves data array of array untouched after the create"},
     set_switch<&CreateRequest::leave_existing_data, kCreateLeaveExistingData>},
    {{"-z", "--zero", kCodeZero, "Use fast Zero option instead of slower scrub create\n"},
     set_switch<&CreateRequest::zero, kCreateZero>},
    {{"-sa", "--scan-array", kCodeScanArray, "Run background array scan when idle\n"},
     set_switch<&CreateRequest::scan_array, 1>},
});
// The level switches come first, then the command's own rows.
constexpr auto kCreateSwitches =
    joined(level_switches<CreateRequest>(take_create_level), kCreateOwnSwitches);
constexpr auto kCreateOptions = option_rows(kCreateSwitches);
constexpr OptionTable kCreateOptionTable = option_table(kCreateOptions, kCodeNoMatch);

// Everything up to the library's answer on the size.
bool request_checked(CreateRequest& r, int count, char** args) {
    // The first broken rule prints and ends the command. Spares are checked before the level
    // rules, and their separation from the disks after them.
    return parse_switches(kCreateSwitches, kCreateOptionTable, "parse error <%s>\n", r, count,
                          args) &&
           spares_present(r) && level_rules_pass(r, "-C") &&
           spares_apart_from_disks(r) && disk_names_filled(r);
}

// The size to create with: the one asked for or the largest possible,
// within the host's limit. False after printing why there is none.
bool size_settled(CreateRequest& r, uint64_t maximum_mb) {
    // An explicit size above the library's maximum is refused before any default is applied.
    if (r.size_mb > maximum_mb) {
        qz_printf("size of %" PRId64 " is larger than maximum possible size of %" PRId64 "\n",
                  static_cast<int64_t>(r.size_mb), static_cast<int64_t>(maximum_mb));
        return false;
    }
    if (r.size_mb == 0) {
        r.size_mb = maximum_mb;
        // Only a default size is held to kMinimumDefaultSizeMb; an explicit smaller size passes.
        if (maximum_mb < kMinimumDefaultSizeMb) {
            qz_printf("there is insufficient free space (%" PRId64
                      "MB) to create the requested array\n",
                      static_cast<int64_t>(maximum_mb));
            return false;
        }
    }
    // A default size above the host limit is cut down here.
    clamp_to_os_limit(r.size_mb);
    return true;
}

// Every spare must be able to stand in for one data disk.
bool spares_large_enough(const CreateRequest& r) {
    // Each spare must hold size_mb / (disk_count - 1) MB: a 3000 MB array on 4 disks needs 1000 MB
    // spares.
    if (r.spare_count == 0) return true;
    // Spares are refused for the single-disk levels, so disk_count >= 2
    // here; the guard keeps a zero divisor out all the same.
    const uint64_t divisor = r.disk_count > 1 ? static_cast<uint64_t>(r.disk_count - 1) : 1;
    return spare_size_check(r.snapshot, r.spares, r.spare_count, r.size_mb / divisor) != 0;
}

bool options_agree(const CreateRequest& r) {
    // Tested after the size and the spares, so a clash between options is reported only once those
    // have passed.
    if (r.no_sync != 0 && r.zero != 0) {
        qz_printf("--no-sync and --zero options can't both be specified\n");
        return false;
    }
    if (r.leave_existing_data != 0 && r.zero != 0) {
        qz_printf("--leave-existing-data and --zero options can not be specified at the same time\n");
        return false;
    }
    return true;
}

uint32_t create_flags(const CreateRequest& r) {
    // no_sync adds its value of 1, scan_array maps to kCreateScanArray, and leave_existing_data
    // and zero already hold their bits; options_agree rules out zero combined with either of the
    // others.
    return static_cast<uint32_t>(r.no_sync) | (r.scan_array ? kCreateScanArray : 0u) |
           r.leave_existing_data | r.zero;
}

}  // namespace

const OptionTable kCreateSwitchTable = kCreateOptionTable;

void print_create_help() { qz_print_text(kCreateHelp); }

// Returns 1 after a create or after -ms, and 0 after the message of any broken rule.
int create_command(ConfigSnapshot* snapshot, int count, char** args) {
    // The array limit comes before any option is looked at.
    read_config_snapshot(current_group_record(), snapshot);
    // The array limit is checked before any option is parsed, so no parse error is reported when
    // the group is full.
    if (snapshot->array_count >= kMaxArraysPerGroup) {
        qz_printf("error, maximum of 8 arrays allowed\n");
        return 0;
    }
    // The request holds 20 KB of name slots; one per process is enough.
    static CreateRequest r;
    // The request is static, so every field is reset on each call before parsing.
    reset_create_request(r, snapshot);
    uint64_t maximum_mb = 0;
    if (!request_checked(r, count, args) || !create_maximum_known(r, &maximum_mb)) return 0;
    // Clamps a requested size to the host limit before size_settled compares it with the maximum.
    clamp_to_os_limit(r.size_mb);
    if (r.max_size) {
        // The maximum as the library gave it, unclamped.
        qz_printf("Max Possible Size: %" PRId64 "\n", static_cast<int64_t>(maximum_mb));
        return 1;
    }
    if (!size_settled(r, maximum_mb) || !spares_large_enough(r) || !options_agree(r)) return 0;
    // create_flags builds the library's flag mask from the switches taken.
    if (create_array_call(r, create_flags(r)) != kKxSuccess) {
        qz_printf("error creating array, check arguments\n");
        return 0;
    }
    qz_printf("created successfully\n");
    return 1;
}
