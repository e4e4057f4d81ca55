// The create command: checks a new array's level, disks, spares and
// settings against the group's snapshot, asks the library how large it can
// be, settles the size and creates it. Every rule prints its own message and
// the first broken one ends the command, so the order of the stages below is
// part of what users see.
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
#include "platform/console.h"
#include "platform/kx_api.h"

namespace {

enum CreateCode : int {
    kCodeSubMember = 10,
    kCodeSpare = 11,
    kCodeDisk = 12,
    kCodeSize = 13,
    kCodeNoSync = 14,
    kCodeDSpare = 15,
    kCodeCache = 16,
    kCodeMaxSize = 17,
    kCodeName = 18,
    kCodePriority = 19,
    kCodePreferredId = 20,
    kCodeLeaveData = 21,
    kCodeZero = 22,
    kCodeScanArray = 23,
    kCodeNoMatch = 24,
};

constexpr OptionEntry kCreateOptions[] = {
    {"-l", "--linear", 1, "Single disk or concatenation of disks"},
    {"-v", "--volume", 2, "Single disk or concatenation of disks"},
    {"-r0", "--raid0", 3, "Stripe of two or more disks"},
    {"-r1", "--raid1", 4, "Mirror of two disks"},
    {"-r1n", "--raid1n", 5, "Mirror of three or more disks"},
    {"-r10", "--raid10", 6, "Stripe set of mirror sets"},
    {"-r10n", "--raid10n", 7, "Stripe set of n-way mirror sets"},
    {"-r5", "--raid5", 8, "Stripe set with parity, three to sixteen disks"},
    {"-r50", "--raid50", 9, "Stripe set of RAID5 sets"},
    {"-sub", "--sub-member", 10, "Count of disks in each sub-member of RAID10n or RAID50"},
    {"-sp", "--spare-disk", 11, "Spare disk to assign"},
    {"-d", "--disk", 12, "Disk list"},
    {"-s", "--size", 13, "Array size in MB, defaults to largest possible"},
    {"-ns", "--no-sync", 14, "If set no backgound sync of redundant types will be\n%s performed"},
    {"-ds", "--d-spare", 15,
     "Enable distributed spare option for RAID5, RAID50, RAID10\n%s or RAID10"},
    {"-ca", "--cache", 16, "Cache setting, defaults to \"rw\""},
    {"-ms", "--max-size", 17,
     "Prints the maximum possible size for an array, but does\n%s not create an array"},
    {"-n", "--name", 18, "Gives the array a user supplied name"},
    {"-p", "--priority", 19, "Set the background initialization task priority"},
    {"-pid", "--preferred-id", 20, "Sets the 64bit array id, defaults to randomly generatend"},
    {"-led", "--leave-existing-data", 21, "Leaves data array of array untouched after the create"},
    {"-z", "--zero", 22, "Use fast Zero option instead of slower scrub create\n"},
    {"-sa", "--scan-array", 23, "Run background array scan when idle\n"},
};
constexpr OptionTable kCreateOptionTable = {
    kCreateOptions, static_cast<int>(sizeof kCreateOptions / sizeof kCreateOptions[0]),
    kCodeNoMatch};
static_assert(sizeof kCreateOptions / sizeof kCreateOptions[0] == 23);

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

int take_disks(CreateRequest& r, int count, char** args, int i) {
    const int used = take_disk_list(r, count, args, i);
    if (used == kStop || !disks_and_spares_present(r)) return kStop;
    return used;
}

int take_name(CreateRequest& r, int count, char** args, int i) {
    const char* text = i + 1 < count ? args[i + 1] : nullptr;
    if (!check_array_name(text, "^()|=,", "characters ^()|=, are not allowed in name string\n"))
        return kStop;
    snprintf(r.name, sizeof r.name, "%s", text);
    return 2;
}

int take_priority(CreateRequest& r, int count, char** args, int i) {
    if (i + 1 >= count) {
        qz_printf("missing task priority\n");
        return kStop;
    }
    return take_priority_value(r, args[i + 1]);
}

int take_preferred_id(CreateRequest& r, int count, char** args, int i) {
    if (i + 1 >= count) {
        qz_printf("missing preferred id\n");
        return kStop;
    }
    return take_preferred_id_value(r, args[i + 1]);
}

// One switch of the create table; the arguments used, or kStop.
int take_option(CreateRequest& r, int code, int count, char** args, int i) {
    if (code >= kLevelLinear && code <= kLevelRaid50) return take_level(r, code) ? 1 : kStop;
    switch (code) {
        case kCodeSubMember: return take_sub_member(r, count, args, i);
        case kCodeSpare: return take_spares(r, count, args, i);
        case kCodeDisk: return take_disks(r, count, args, i);
        case kCodeSize: return take_size(r, count, args, i);
        case kCodeNoSync: r.no_sync = 1; return 1;
        case kCodeDSpare: r.d_spare = 1; return 1;
        case kCodeCache: return take_cache(r, count, args, i);
        case kCodeMaxSize: r.max_size = 1; return 1;
        case kCodeName: return take_name(r, count, args, i);
        case kCodePriority: return take_priority(r, count, args, i);
        case kCodePreferredId: return take_preferred_id(r, count, args, i);
        case kCodeLeaveData: r.leave_existing_data = kCreateLeaveExistingData; return 1;
        case kCodeZero: r.zero = kCreateZero; return 1;
        case kCodeScanArray: r.scan_array = 1; return 1;
        case kOptionDuplicate: return kStop;  // the lookup has said why
        default:
            qz_printf("parse error <%s>\n", args[i]);
            return kStop;
    }
}

// The arguments, left to right.
bool parse_arguments(CreateRequest& r, int count, char** args) {
    clear_seen_options();
    int i = 0;
    while (i < count) {
        const int used = take_option(r, option_lookup(&kCreateOptionTable, args[i]), count, args, i);
        if (used == kStop) return false;
        i += used;
    }
    return true;
}

// Everything up to the library's answer on the size.
bool request_checked(CreateRequest& r, int count, char** args) {
    return parse_arguments(r, count, args) && spares_present(r) && level_rules_pass(r, "-C") &&
           spares_apart_from_disks(r) && disk_names_filled(r);
}

// The size to create with: the one asked for or the largest possible,
// within the host's limit. False after printing why there is none.
bool size_settled(CreateRequest& r, uint64_t maximum_mb) {
    if (r.size_mb > maximum_mb) {
        qz_printf("size of %" PRId64 " is larger than maximum possible size of %" PRId64 "\n",
                  static_cast<int64_t>(r.size_mb), static_cast<int64_t>(maximum_mb));
        return false;
    }
    if (r.size_mb == 0) {
        r.size_mb = maximum_mb;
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
    if (r.spare_count == 0) return true;
    // Spares are refused for the single-disk levels, so disk_count >= 2
    // here; the guard keeps a zero divisor out all the same.
    const uint64_t divisor = r.disk_count > 1 ? static_cast<uint64_t>(r.disk_count - 1) : 1;
    return spare_size_check(&g_snapshot, r.spares, r.spare_count, r.size_mb / divisor) != 0;
}

bool options_agree(const CreateRequest& r) {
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
    return static_cast<uint32_t>(r.no_sync) | (r.scan_array ? kCreateScanArray : 0u) |
           r.leave_existing_data | r.zero;
}

}  // namespace

int create_command(int count, char** args) {
    if (count <= 0 || is_switch(args[0], "-?", "--help")) {
        qz_printf("%s", kCreateHelp);
        return 1;
    }
    // The array limit comes before any option is looked at.
    read_config_snapshot(current_group_record(), &g_snapshot);
    if (g_snapshot.array_count >= kMaxArraysPerGroup) {
        qz_printf("error, maximum of 8 arrays allowed\n");
        return 0;
    }
    // The request holds 20 KB of name slots; one per process is enough.
    static CreateRequest r;
    reset_create_request(r);
    uint64_t maximum_mb = 0;
    if (!request_checked(r, count, args) || !create_maximum_known(r, &maximum_mb)) return 0;
    clamp_to_os_limit(r.size_mb);
    if (r.max_size) {
        // The maximum as the library gave it, unclamped.
        qz_printf("Max Possible Size: %" PRId64 "\n", static_cast<int64_t>(maximum_mb));
        return 1;
    }
    if (!size_settled(r, maximum_mb) || !spares_large_enough(r) || !options_agree(r)) return 0;
    if (create_array_call(r, create_flags(r)) != kKxSuccess) {
        qz_printf("error creating array, check arguments\n");
        return 0;
    }
    qz_printf("created successfully\n");
    return 1;
}
