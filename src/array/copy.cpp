// The create-copy command: creates a new array under the create command's
// rules, waits until it shows up in the group's configuration and starts a
// copy of an existing array onto it. The copy runs as a task of the
// controller; the command doesn't wait for it. Once the new array is
// created it stays, whatever happens after.
#include "array/copy.h"

#include <cinttypes>
#include <cstdint>
#include <cstring>

#include "array/create_request.h"
#include "array/raid_levels.h"
#include "model/config_parser.h"
#include "model/group_context.h"
#include "model/options.h"
#include "model/queries.h"
#include "model/snapshot.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/kx_api.h"

namespace {

constexpr int kNoSource = -1;
constexpr int kArrayLooks = 10;
constexpr unsigned kLookPauseMs = 1000;
constexpr int kCopyNameRoom = 80;

enum CopyCode : int {
    kCodeSubMember = 10,
    kCodeSpare = 11,
    kCodeDisk = 12,
    kCodeSize = 13,
    kCodeDSpare = 14,
    kCodeCache = 15,
    kCodeMaxSize = 16,
    kCodeName = 17,
    kCodePriority = 18,
    kCodePreferredId = 19,
    kCodeUnlink = 20,
    kCodeArray = 21,
    kCodeScanArray = 22,
    kCodeNoMatch = 23,
};

constexpr OptionEntry kCopyOptions[] = {
    {"-a", "--array", 21, "Array to copy"},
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
    {"-ds", "--d-spare", 14,
     "Enable distributed spare option for RAID5, RAID50, RAID10\n%s or RAID10"},
    {"-ca", "--cache", 15, "Cache setting, defaults to \"rw\""},
    {"-ms", "--max-size", 16,
     "Prints the maximum possible size for an array, but does\n%s not create an array"},
    {"-n", "--name", 17, "Gives the array a user supplied name"},
    {"-p", "--priority", 18, "Set the copy task priority"},
    {"-pid", "--preferred-id", 19, "Sets the 64bit array id, defaults to randomly generatend"},
    {"-ul", "--unlink", 20, "Unlinks on copy completion"},
    {"-sa", "--scan-array", 22, "Run array scan when idle"},
};
constexpr OptionTable kCopyOptionTable = {
    kCopyOptions, static_cast<int>(sizeof kCopyOptions / sizeof kCopyOptions[0]), kCodeNoMatch};
static_assert(sizeof kCopyOptions / sizeof kCopyOptions[0] == 22);

constexpr const char kCopyHelp[] =
    "qzadm -CC\n"
    "\n"
    "CREATE COPY\n"
    "-----------\n"
    "       Long form:\n"
    "               qzadm --create-copy --array <array> <raid_type> --disk <list> [--size <size_mb>]\n"
    "                       [--sub-member <num>] [--spare-disk <list>] --unlink\n"
    "                       [--d-spare] [--cache <r,rw,w,nc>] [--controller-group <group number>]\n"
    "                       [--max-size] [--name \"name\"] [--priority <1..10>][--scan-array]\n"
    "       Short form:\n"
    "               qzadm -CC -a <array> <raid_type> -d <list> [-s <size_mb>] [-sub <num>]\n"
    "                       [-sp <list>] [-ul] [-ds] [-ca <r, rw, w, nc>] [-ms]\n"
    "                       [-n \"name\"] [-p <1..10>] [-pid <64bit_hex>][-sa]\n"
    "                       [-cg <group number>]\n"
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
    "\n"
    "       -s, --size <size_mb>\n"
    "              Size of the new array in MB; at least the size of the array\n"
    "              copied, which is also the default.\n"
    "\n"
    "       -ds, --d-spare\n"
    "              Enable the distributed spare option for RAID5, RAID50, RAID10\n"
    "              or RAID10n.\n"
    "\n"
    "       -ca, --cache <r,rw,w,nc>\n"
    "              Cache setting of the new array, rw by default.\n"
    "\n"
    "       -cg, --controller-group <group number>\n"
    "              The controller group of the arrays.\n"
    "\n"
    "       -ms, --max-size\n"
    "              Print the largest possible size of the new array; nothing is\n"
    "              created or copied.\n"
    "\n"
    "       -n, --name \"name\"\n"
    "              A name of up to 31 characters for the new array; the\n"
    "              character ^ is not allowed.\n"
    "\n"
    "       -p, --priority <1..10>\n"
    "              Priority of the copy task, 10 being the highest.\n"
    "\n"
    "       -d, --disk <list>\n"
    "              The disks of the new array, by number, or * for all disks.\n"
    "\n"
    "       -sa, --scan-array\n"
    "              Run a background array scan when the controller is idle.\n"
    "\n"
    "       -ul, --unlink\n"
    "              Unlink the two arrays as soon as the copy completes. Without\n"
    "              it they stay linked until the next reboot or until\n"
    "              qzadm -M -ul -a <array>; forcing an unlink before the copy\n"
    "              has completed is not advised.\n"
    "\n"
    "EXAMPLES\n"
    "       qzadm -CC -a 1 --raid5 --disk *\n"
    "              Array 1 copied to a new RAID5 on all disks.\n"
    "\n"
    "       qzadm -CC -a 1 -r50 -sub 4 -s 1000000 -d 1 2 3 4 5 6 7 8\n"
    "              Array 1 copied to a new 1000000 MB RAID50 of eight disks,\n"
    "              four in each sub-member.\n"
    "\n"
    "       qzadm -CC -a 1 -r5 -d * -ms\n"
    "              Largest size of a RAID5 on all disks; nothing is copied.\n"
    "\n"
    "       qzadm -CC -a 2 -r1 -d 3 4 --max-size\n"
    "              Largest size of a RAID1 on disks 3 and 4.\n";

struct CopyRequest {
    CreateRequest create;  // the destination array
    int source_number;
    int source_index;
    int unlink;
    uint64_t destination_id;
    char source_name[kCopyNameRoom];
    char destination_name[kCopyNameRoom];
};

bool id_in_snapshot(uint64_t id) {
    const int count = clamp_count(g_snapshot.array_count, kMaxArrays);
    for (int i = 0; i < count; ++i) {
        if (g_snapshot.arrays[i].layouts[0].id == id) return true;
    }
    return false;
}

// The id the new array is created with, unless -pid gives one: four 15-bit
// draws of a linear congruential generator seeded from the first array's
// id, drawn again while an array has that id.
uint64_t generated_destination_id() {
    uint32_t x = static_cast<uint32_t>(g_snapshot.array_count > 0
                                           ? g_snapshot.arrays[0].layouts[0].id & 0xFFFFFFFFu
                                           : 0);
    auto draw = [&x]() -> uint64_t {
        x = x * 214013u + 2531011u;
        return (x >> 16) & 0x7FFFu;
    };
    uint64_t id = 0;
    do {
        const uint64_t r1 = draw(), r2 = draw(), r3 = draw(), r4 = draw();
        id = (r1 << 48) + (r2 << 32) + (r3 << 16) + r4;
    } while (id_in_snapshot(id));
    return id;
}

int take_array(CopyRequest& r, int count, char** args, int i) {
    long long value = 0;
    if (i + 1 >= count || !read_number(args[i + 1], &value)) {
        qz_printf("array number missing\n");
        return kStop;
    }
    if (!is_number_string(args[i + 1], 1) || value < 1 || value > 8) {
        qz_printf("invalid array number\n");
        return kStop;
    }
    r.source_number = static_cast<int>(value);
    r.source_index = find_array_index(&g_snapshot, r.source_number);
    return 2;
}

// The name rules of this command: only ^ is refused, and the length
// message reads differently from create's.
int take_name(CopyRequest& r, int count, char** args, int i) {
    const char* text = i + 1 < count ? args[i + 1] : nullptr;
    // No message may echo a name that holds a control character.
    if (text != nullptr && !check_name_control_characters(text)) return kStop;
    if (text != nullptr && strlen(text) > kArrayNameRoom - 1) {
        qz_printf("arry name limited to 31 characters <%s>\n", text);
        return kStop;
    }
    if (!check_array_name(text, "^", "character ^ not allowed in name string\n")) return kStop;
    snprintf(r.create.name, sizeof r.create.name, "%s", text);
    return 2;
}

int take_priority(CopyRequest& r, int count, char** args, int i) {
    if (i + 1 >= count) {
        qz_printf("no priority argument\n");
        return kStop;
    }
    return take_priority_value(r.create, args[i + 1]);
}

int take_preferred_id(CopyRequest& r, int count, char** args, int i) {
    if (i + 1 >= count) {
        qz_printf("no preferred id argument\n");
        return kStop;
    }
    if (take_preferred_id_value(r.create, args[i + 1]) == kStop) return kStop;
    r.destination_id = r.create.preferred_id;
    return 2;
}

// One switch of the create-copy table; the arguments used, or kStop.
int take_option(CopyRequest& r, int code, int count, char** args, int i) {
    CreateRequest& c = r.create;
    if (code >= kLevelLinear && code <= kLevelRaid50) return take_level(c, code) ? 1 : kStop;
    switch (code) {
        case kCodeSubMember: return take_sub_member(c, count, args, i);
        case kCodeSpare: return take_spares(c, count, args, i);
        case kCodeDisk: return take_disk_list(c, count, args, i);
        case kCodeSize: return take_size(c, count, args, i);
        case kCodeDSpare: c.d_spare = 1; return 1;
        case kCodeCache: return take_cache(c, count, args, i);
        case kCodeMaxSize: c.max_size = 1; return 1;
        case kCodeName: return take_name(r, count, args, i);
        case kCodePriority: return take_priority(r, count, args, i);
        case kCodePreferredId: return take_preferred_id(r, count, args, i);
        case kCodeUnlink: r.unlink = 1; return 1;
        case kCodeArray: return take_array(r, count, args, i);
        case kCodeScanArray: c.scan_array = 1; return 1;
        case kOptionDuplicate: return kStop;  // the lookup has said why
        default:
            qz_printf("parse error <%s>\n", args[i]);
            return kStop;
    }
}

bool parse_arguments(CopyRequest& r, int count, char** args) {
    clear_seen_options();
    int i = 0;
    while (i < count) {
        const int used = take_option(r, option_lookup(&kCopyOptionTable, args[i]), count, args, i);
        if (used == kStop) return false;
        i += used;
    }
    return true;
}

bool source_given(const CopyRequest& r) {
    if (r.source_number == kNoSource) {
        qz_printf("no array specified for create copy operation\n");
        return false;
    }
    if (find_array_index(&g_snapshot, r.source_number) < 0) {
        qz_printf("array %d not found\n", r.source_number);
        return false;
    }
    return true;
}

// Everything up to the library's answer on the size.
bool request_checked(CopyRequest& r, int count, char** args) {
    return parse_arguments(r, count, args) && spares_present(r.create) &&
           level_rules_pass(r.create, "-CC") && source_given(r) &&
           spares_apart_from_disks(r.create) && disk_names_filled(r.create);
}

uint64_t source_sectors(const CopyRequest& r) {
    return g_snapshot.arrays[find_array_index(&g_snapshot, r.source_number)]
        .layouts[0]
        .size_sectors;
}

// The size of the new array: the one asked for or the source's, rounded up
// to whole MB; never smaller than the source. False after printing why.
bool size_settled(CopyRequest& r, uint64_t maximum_mb) {
    CreateRequest& c = r.create;
    if (c.size_mb > maximum_mb) {
        qz_printf("size of %" PRId64 " is larger than maximum possible size of %" PRId64 "\n",
                  static_cast<int64_t>(c.size_mb), static_cast<int64_t>(maximum_mb));
        return false;
    }
    const uint64_t sectors = source_sectors(r);
    const uint64_t source_up_mb = (sectors + 2047) / 2048;
    if (c.size_mb == 0) c.size_mb = source_up_mb;
    clamp_to_os_limit(c.size_mb);
    if (c.size_mb < kMinimumDefaultSizeMb) {
        qz_printf("there is insufficient free space (%" PRId64
                  "MB) to create the requested array\n",
                  static_cast<int64_t>(c.size_mb));
        return false;
    }
    if (task_active(&g_snapshot, r.source_number)) {
        qz_printf("can't copy while a task is active\n");
        return false;
    }
    if (c.size_mb < source_up_mb) {
        qz_printf("size specified %dMB is smaller than current size of %dMB, create copy not "
                  "possible\n",
                  static_cast<int>(c.size_mb), static_cast<int>(sectors / 2048));
        return false;
    }
    return true;
}

// Looks for the new array, one second apart, at most ten times; on success
// both arrays' names are taken from the fresh snapshot.
bool destination_found(CopyRequest& r) {
    for (int look = 0; look < kArrayLooks; ++look) {
        host::operations.sleep_ms(kLookPauseMs);
        read_config_snapshot(current_group_record(), &g_snapshot);
        r.source_index = find_array_index(&g_snapshot, r.source_number);
        const int destination = array_number_by_id(&g_snapshot, r.destination_id);
        const int index = destination < 0 ? -1 : find_array_index(&g_snapshot, destination);
        if (index >= 0) {
            snprintf(r.destination_name, sizeof r.destination_name, "%s",
                     g_snapshot.arrays[index].layouts[0].device_name);
            return true;
        }
        qz_printf(".");
    }
    qz_printf("can't find id (0x%012" PRIx64 ") of newly created array\n", r.destination_id);
    return false;
}

// The array to copy may have gone while the new one was created; nothing
// is then copied.
bool source_still_present(CopyRequest& r) {
    if (r.source_index < 0) {
        qz_printf("array %d to copy is no longer present, copy not started\n", r.source_number);
        return false;
    }
    snprintf(r.source_name, sizeof r.source_name, "%s",
             g_snapshot.arrays[r.source_index].layouts[0].device_name);
    return true;
}

bool destination_created(CopyRequest& r) {
    r.create.preferred_id = r.destination_id;
    const uint32_t flags = kCreateCopyDestination | (r.create.scan_array ? kCreateScanArray : 0u);
    if (create_array_call(r.create, flags) != kKxSuccess) {
        qz_printf("error creating array for copy, check arguments\n");
        return false;
    }
    qz_printf("destination array created successfully\n");
    return true;
}

int start_copy(const CopyRequest& r) {
    const int result = kx::KX_ApiCopyLogicalDevice(current_group_record(), r.source_name,
                                                   r.destination_name, 0, 0, r.unlink,
                                                   r.create.priority, 0);
    if (result != kKxSuccess) {
        qz_printf("error starting copy operation\n");
        return 0;
    }
    qz_printf("copy started\n");
    return 1;
}

}  // namespace

int create_copy_command(int count, char** args) {
    if (count <= 0 || is_switch(args[0], "-?", "--help")) {
        qz_printf("%s", kCopyHelp);
        return 1;
    }
    read_config_snapshot(current_group_record(), &g_snapshot);
    // The request holds 20 KB of name slots; one per process is enough.
    static CopyRequest r;
    r = CopyRequest{};
    reset_create_request(r.create);
    r.source_number = kNoSource;
    r.source_index = -1;
    r.destination_id = generated_destination_id();
    if (g_snapshot.array_count >= kMaxArraysPerGroup) {
        qz_printf("error, maximum of 8 arrays allowed\n");
        return 0;
    }
    uint64_t maximum_mb = 0;
    if (!request_checked(r, count, args) || !create_maximum_known(r.create, &maximum_mb)) return 0;
    clamp_to_os_limit(r.create.size_mb);
    if (r.create.max_size) {
        qz_printf("Max Possible Size: %" PRId64 "\n", static_cast<int64_t>(maximum_mb));
        return 0;
    }
    if (!size_settled(r, maximum_mb) || !destination_created(r) || !destination_found(r) ||
        !source_still_present(r)) {
        return 0;
    }
    return start_copy(r);
}
