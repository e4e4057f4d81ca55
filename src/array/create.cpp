// The create command: checks a new array's level, disks, spares and
// settings against the group's snapshot, asks the library how large it can
// be, settles the size and creates it. Every rule prints its own message and
// the first broken one ends the command, so the order of the steps below is
// part of what users see.
#include <cinttypes>
#include <cstdint>
#include <cstring>

#include "array/raid_levels.h"
#include "cli/commands.h"
#include "cli/entry.h"
#include "cli/options.h"
#include "model/config_parser.h"
#include "model/queries.h"
#include "model/snapshot.h"
#include "platform/console.h"
#include "platform/kx_api.h"

namespace {

constexpr int kMaxCreateDisks = 64;
constexpr int kMaxCreateSpares = kSpareNameSlotCount;
constexpr int kMaxArraysPerGroup = 8;
constexpr int kNameRoom = 32;  // 31 characters and the NUL
constexpr size_t kCreateInfoBytes = 168;
constexpr size_t kCreateInfoMaxOffset = 20;
constexpr size_t kCreateOutputBytes = 132;
constexpr uint64_t kMinimumDefaultSizeMb = 50;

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
    "RAID Types:\n"
    "       --linear   -l     Single disk or concatenation of disks (JBOD)\n"
    "       --volume   -v     Single disk or concatenation of disks (JBOD)\n"
    "       --raid0    -r0    Stripe of two or more disks\n"
    "       --raid1    -r1    Mirror of two disks\n"
    "       --raid1n   -r1n   Mirror of three or more disks\n"
    "       --raid10   -r10   Stripe set of mirror sets\n"
    "       --raid10n  -r10n  Stripe set of n-way mirror sets\n"
    "       --raid5    -r5    Stripe set with parity, three to sixteen disks\n"
    "       --raid50   -r50   Stripe set of RAID5 sets\n"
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

struct CreateRequest {
    uint32_t raid_level;  // level code until the rules pass, then the type code
    int disks[kMaxCreateDisks];
    int disk_count;
    int spares[kMaxCreateSpares];
    int spare_count;
    int32_t sub_member;
    uint64_t size_mb;
    int no_sync;  // 0/1 while parsing; kCreateNoSync once the level allows it
    int d_spare;
    int max_size;
    int scan_array;
    uint32_t cache_mode;
    char name[kNameRoom];
    int priority;
    uint64_t preferred_id;
    uint32_t leave_existing_data;
    uint32_t zero;
    uint32_t set_count;
    uint32_t disks_per_set;
    DiskNameSlots disk_names;
    SpareNameSlots spare_names;
};

bool contains(const int* list, int count, int value) {
    for (int i = 0; i < count; ++i) {
        if (list[i] == value) return true;
    }
    return false;
}

bool all_digits(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return true;
}

// Decimal digits read modulo 2^64 and taken as a signed value.
int64_t read_wrapping_int64(const char* digits) {
    uint64_t value = 0;
    for (const char* p = digits; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10u + static_cast<uint64_t>(*p - '0');
    }
    return static_cast<int64_t>(value);
}

// Result of one argument's handling: how many arguments it used, or a stop.
constexpr int kStop = -1;

int take_sub_member(CreateRequest& r, int count, char** args, int i) {
    if (i + 1 >= count || args[i + 1][0] == '\0') {
        qz_printf("missing submember\n");
        return kStop;
    }
    // Out-of-range values saturate; they fail the level rules either way.
    if (!read_int(args[i + 1], &r.sub_member)) {
        qz_printf("sub memeber, bad argument <%s>\n", args[i + 1]);
        return kStop;
    }
    return 2;
}

int take_spares(CreateRequest& r, int count, char** args, int i) {
    if (i + 1 >= count) {
        qz_printf("no spare disk argument\n");
        return kStop;
    }
    int used = 1;
    long long value = 0;
    while (r.spare_count < kMaxCreateSpares && i + used < count &&
           read_number(args[i + used], &value)) {
        const char* text = args[i + used];
        if (!is_number_string(text, 2)) {
            qz_printf("spare disk, bad argument <%s>\n", text);
            return kStop;
        }
        const int number = static_cast<int>(value);
        if (contains(r.spares, r.spare_count, number) || contains(r.disks, r.disk_count, number)) {
            qz_printf("error, duplicate disk %d\n", number);
            return kStop;
        }
        r.spares[r.spare_count++] = number;
        ++used;
    }
    if (r.spare_count == 0) {
        qz_printf("missing spare drives\n");
        return kStop;
    }
    return used;
}

int take_disks(CreateRequest& r, int count, char** args, int i) {
    if (i + 1 >= count) {
        qz_printf("no disk argument\n");
        return kStop;
    }
    int used = 1;
    if (strcmp(args[i + 1], "*") == 0) {
        const int slots = clamp_count(g_snapshot.disk_count, kMaxDiskSlots);
        for (int d = 0; d < slots && r.disk_count < kMaxCreateDisks; ++d) {
            if (is_core_slot(g_snapshot.disks[d])) continue;
            r.disks[r.disk_count++] = g_snapshot.disks[d].number;
        }
        used = 2;
    } else {
        long long value = 0;
        // A 65th number is not taken; it is then read as a switch and refused.
        while (r.disk_count < kMaxCreateDisks && i + used < count &&
               read_number(args[i + used], &value)) {
            const char* text = args[i + used];
            if (!is_number_string(text, 2)) {
                qz_printf("disk, bad argument <%s>\n", text);
                return kStop;
            }
            const int number = static_cast<int>(value);
            if (contains(r.disks, r.disk_count, number)) {
                qz_printf("duplicate disk %d\n", number);
                return kStop;
            }
            if (contains(r.spares, r.spare_count, number)) {
                qz_printf("error, duplicate disk %d\n", number);
                return kStop;
            }
            r.disks[r.disk_count++] = number;
            ++used;
        }
        if (used == 1) {
            qz_printf("parse error <%s>\n", args[i + 1]);
            return kStop;
        }
    }
    if (r.disk_count == 0) {
        qz_printf("missing disk list\n");
        return kStop;
    }
    // Both checks run so that every missing number is reported.
    const int disks_ok = check_disks_present(&g_snapshot, r.disks, r.disk_count);
    const int spares_ok = check_disks_present(&g_snapshot, r.spares, r.spare_count);
    if (!disks_ok || !spares_ok) return kStop;
    return used;
}

int take_size(CreateRequest& r, int count, char** args, int i) {
    if (i + 1 >= count) {
        qz_printf("no size argument\n");
        return kStop;
    }
    const char* text = args[i + 1];
    if (!all_digits(text)) {
        qz_printf("invalid size argument\n");
        return kStop;
    }
    if (text[0] == '\0') {
        qz_printf("missing array size\n");
        return kStop;
    }
    // The digits are read as a signed 64-bit number that wraps around, so
    // a long enough string can read as negative; it is refused as such.
    const int64_t value = read_wrapping_int64(text);
    if (value <= 0) {
        qz_printf("size cannot be 0 or negative\n");
        return kStop;
    }
    if (strlen(text) > 10) {
        qz_printf("array size, bad argument <%s>\n", text);
        return kStop;
    }
    r.size_mb = static_cast<uint64_t>(value);
    if (r.size_mb > os_size_limit_mb) {
        qz_printf("size too large, setting to OS limit %dMB\n", static_cast<int>(os_size_limit_mb));
        r.size_mb = os_size_limit_mb;
    }
    return 2;
}

int take_cache(CreateRequest& r, int count, char** args, int i) {
    if (i + 1 >= count) {
        qz_printf("missing cache options <nc,r,w,rw>\n");
        return kStop;
    }
    if (!cache_mode_of(args[i + 1], &r.cache_mode)) {
        qz_printf("cache option not one of <nc,r,w,rw>\n");
        return kStop;
    }
    return 2;
}

int take_name(CreateRequest& r, int count, char** args, int i) {
    if (i + 1 >= count) {
        qz_printf("missing array name\n");
        return kStop;
    }
    const char* text = args[i + 1];
    if (!check_name_control_characters(text)) return kStop;
    if (strlen(text) > kNameRoom - 1) {
        qz_printf("array name limited to 31 characters <%s>\n", text);
        return kStop;
    }
    if (strpbrk(text, "^()|=,") != nullptr) {
        qz_printf("characters ^()|=, are not allowed in name string\n");
        return kStop;
    }
    snprintf(r.name, sizeof r.name, "%s", text);
    return 2;
}

int take_priority(CreateRequest& r, int count, char** args, int i) {
    if (i + 1 >= count) {
        qz_printf("missing task priority\n");
        return kStop;
    }
    return read_priority_argument(args[i + 1], "priority", &r.priority) ? 2 : kStop;
}

int take_preferred_id(CreateRequest& r, int count, char** args, int i) {
    if (i + 1 >= count) {
        qz_printf("missing preferred id\n");
        return kStop;
    }
    return read_preferred_id(&g_snapshot, args[i + 1], &r.preferred_id) ? 2 : kStop;
}

// Step 3: the arguments, left to right.
bool parse_arguments(CreateRequest& r, int count, char** args) {
    clear_seen_options();
    int i = 0;
    while (i < count) {
        const int code = option_lookup(&kCreateOptionTable, args[i]);
        int used = 1;
        if (code >= kLevelLinear && code <= kLevelRaid50) {
            if (r.raid_level != 0) {
                qz_printf("multiple raid levels specified\n");
                return false;
            }
            r.raid_level = static_cast<uint32_t>(code);
        } else {
            switch (code) {
                case kCodeSubMember: used = take_sub_member(r, count, args, i); break;
                case kCodeSpare: used = take_spares(r, count, args, i); break;
                case kCodeDisk: used = take_disks(r, count, args, i); break;
                case kCodeSize: used = take_size(r, count, args, i); break;
                case kCodeNoSync: r.no_sync = 1; break;
                case kCodeDSpare: r.d_spare = 1; break;
                case kCodeCache: used = take_cache(r, count, args, i); break;
                case kCodeMaxSize: r.max_size = 1; break;
                case kCodeName: used = take_name(r, count, args, i); break;
                case kCodePriority: used = take_priority(r, count, args, i); break;
                case kCodePreferredId: used = take_preferred_id(r, count, args, i); break;
                case kCodeLeaveData: r.leave_existing_data = kCreateLeaveExistingData; break;
                case kCodeZero: r.zero = kCreateZero; break;
                case kCodeScanArray: r.scan_array = 1; break;
                case kOptionDuplicate: return false;  // the lookup has said why
                default:
                    qz_printf("parse error <%s>\n", args[i]);
                    return false;
            }
        }
        if (used == kStop) return false;
        i += used;
    }
    return true;
}

uint64_t read_u64_le(const unsigned char* bytes) {
    uint64_t value = 0;
    for (int b = 7; b >= 0; --b) value = (value << 8) | bytes[b];
    return value;
}

uint32_t low_word(uint64_t value) { return static_cast<uint32_t>(value & 0xFFFFFFFFu); }
uint32_t high_word(uint64_t value) { return static_cast<uint32_t>(value >> 32); }

}  // namespace

int create_command(int count, char** args) {
    // 1. Help.
    if (count <= 0 || is_switch(args[0], "-?", "--help")) {
        qz_printf("%s", kCreateHelp);
        return 1;
    }

    // 2. Snapshot and the array limit, before any option is looked at.
    read_config_snapshot(&g_snapshot);
    if (g_snapshot.array_count >= kMaxArraysPerGroup) {
        qz_printf("error, maximum of 8 arrays allowed\n");
        return 0;
    }

    // The request holds 20 KB of name slots; one per process is enough.
    static CreateRequest r;
    r = CreateRequest{};
    r.cache_mode = kCacheReadWrite;

    // 3. Arguments.
    if (!parse_arguments(r, count, args)) return 0;

    // 4. Spares present; their names are kept for the library.
    for (int s = 0; s < r.spare_count; ++s) {
        const int index = find_disk_index_checked(&g_snapshot, r.spares[s]);
        if (index < 0) {
            qz_printf("spare disk %d not present\n", r.spares[s]);
            return 0;
        }
        fill_name_slot(r.spare_names.slots, kSpareNameSlotCount, s,
                       g_snapshot.disks[index].device_name);
    }

    // 5. Level rules.
    const RaidLevel* level = raid_level_by_code(static_cast<int>(r.raid_level));
    if (level == nullptr) {
        qz_printf("error, no RAID type specified\n");
        return 0;
    }
    const LevelFacts facts = {static_cast<uint32_t>(r.disk_count), r.spare_count, r.priority,
                              r.d_spare, r.sub_member, r.no_sync};
    if (const char* message =
            first_broken_rule(level->create_rules, level->create_rule_count, facts)) {
        qz_printf("%s", message);
        return 0;
    }
    r.raid_level = level->type_code;
    set_layout_for(level->layout, static_cast<uint32_t>(r.disk_count),
                   static_cast<uint32_t>(r.sub_member), &r.set_count, &r.disks_per_set);
    r.no_sync = (level->redundant && r.no_sync) ? static_cast<int>(kCreateNoSync) : 0;

    // 6. Spares against disks ("-d *" after "-sp" gets this far).
    for (int s = 0; s < r.spare_count; ++s) {
        if (contains(r.disks, r.disk_count, r.spares[s])) {
            qz_printf("spare disk %d is in array disk list\n", r.spares[s]);
            return 0;
        }
    }

    // 7. Disk names; an uninitialised disk is refused here by the lookup.
    for (int d = 0; d < r.disk_count; ++d) {
        const int index = find_disk_index_checked(&g_snapshot, r.disks[d]);
        if (index < 0) return 0;
        fill_name_slot(r.disk_names.slots, kDiskNameSlotCount, d,
                       g_snapshot.disks[index].device_name);
    }

    // 8. The largest size the library allows for these disks.
    const int total_disks = static_cast<int>(r.set_count * r.disks_per_set);
    unsigned char info[kCreateInfoBytes] = {};
    const int info_result = kx::KX_ApiGetCreateInfo(
        current_group_record(), static_cast<int>(r.raid_level), total_disks, r.spare_count, 0, 0,
        0, 0, static_cast<int>(r.set_count), static_cast<int>(r.disks_per_set),
        r.disk_names.slots[0], r.spare_names.slots[0], 0, 0, r.d_spare, 0, 0, 1, info);
    if (info_result == kKxSmartErrors) {
        qz_printf("The command failed because one of the drives is displaying SMART errors\n");
        return 0;
    }
    if (info_result != kKxSuccess) {
        qz_printf("error determining maximum possible size, check arguments\n");
        return 0;
    }
    const uint64_t maximum_mb = read_u64_le(info + kCreateInfoMaxOffset);

    // 9.
    clamp_to_os_limit(r.size_mb);

    // 10. The maximum as the library gave it, unclamped.
    if (r.max_size) {
        qz_printf("Max Possible Size: %" PRId64 "\n", static_cast<int64_t>(maximum_mb));
        return 1;
    }

    // 11, 12. Settle the size.
    if (r.size_mb > maximum_mb) {
        qz_printf("size of %" PRId64 " is larger than maximum possible size of %" PRId64 "\n",
                  static_cast<int64_t>(r.size_mb), static_cast<int64_t>(maximum_mb));
        return 0;
    }
    if (r.size_mb == 0) {
        r.size_mb = maximum_mb;
        if (maximum_mb < kMinimumDefaultSizeMb) {
            qz_printf("there is insufficient free space (%" PRId64
                      "MB) to create the requested array\n",
                      static_cast<int64_t>(maximum_mb));
            return 0;
        }
    }

    // 13. A default size above the host limit is cut down here.
    clamp_to_os_limit(r.size_mb);

    // 14. Every spare must be able to stand in for one data disk.
    if (r.spare_count > 0) {
        // Spares are refused for the single-disk levels, so disk_count >= 2
        // here; the guard keeps a zero divisor out all the same.
        const uint64_t divisor = r.disk_count > 1 ? static_cast<uint64_t>(r.disk_count - 1) : 1;
        if (!spare_size_check(&g_snapshot, r.spares, r.spare_count, r.size_mb / divisor)) {
            return 0;
        }
    }

    // 15. Option conflicts.
    if (r.no_sync != 0 && r.zero != 0) {
        qz_printf("--no-sync and --zero options can't both be specified\n");
        return 0;
    }
    if (r.leave_existing_data != 0 && r.zero != 0) {
        qz_printf("--leave-existing-data and --zero options can not be specified at the same time\n");
        return 0;
    }

    // 16. Create.
    const uint32_t flags = static_cast<uint32_t>(r.no_sync) |
                           (r.scan_array ? kCreateScanArray : 0u) | r.leave_existing_data | r.zero;
    char output[kCreateOutputBytes] = {};
    const int create_result = kx::KX_ApiCreateLogicalDevice(
        current_group_record(), static_cast<int>(r.raid_level), total_disks, r.spare_count,
        r.cache_mode, flags, low_word(r.size_mb), high_word(r.size_mb),
        static_cast<int>(r.set_count), static_cast<int>(r.disks_per_set), r.disk_names.slots[0],
        r.spare_names.slots[0], r.name, static_cast<int>(strlen(r.name)), r.priority, 0, r.d_spare,
        low_word(r.preferred_id), high_word(r.preferred_id), 0, output);
    if (create_result != kKxSuccess) {
        qz_printf("error creating array, check arguments\n");
        return 0;
    }
    qz_printf("created successfully\n");
    return 1;
}
