// The create-copy command: creates a new array under the create command's
// rules, waits until it shows up in the group's configuration and starts a
// copy of an existing array onto it. The copy runs as a task of the
// controller; the command doesn't wait for it. Once the new array is
// created it stays, whatever happens after.
#include "array/copy.h"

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
#include "platform/host.h"
#include "platform/kx_api.h"

namespace {

using namespace create_codes;

// Marks that no -a switch was taken; source_given tests for it.
constexpr int kNoSource = -1;
// destination_found looks up to this many times, kLookPauseMs apart, which is about ten seconds in
// all.
constexpr int kArrayLooks = 10;
constexpr unsigned kLookPauseMs = 1000;
// Room for each device name copied from the snapshot; snprintf truncates longer names.
constexpr int kCopyNameRoom = 80;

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

// Holds one command's state. create gathers the destination's settings through the switches shared
// with the create command. The source fields come from -a and are refreshed from the new snapshot
// once the destination exists.
struct CopyRequest {
    ConfigSnapshot* snapshot;  // the group's; read again once the new array is made
    CreateRequest create;      // the destination array
    int source_number;
    // Index of the source in snapshot->arrays, or -1 when it is absent; each look of
    // destination_found sets it again.
    int source_index;
    int unlink;
    // Either generated or taken from -pid; it is both the id the array is created with and the key
    // used to find it afterwards.
    uint64_t destination_id;
    char source_name[kCopyNameRoom];
    char destination_name[kCopyNameRoom];
};

// Only the first layout's id of each array is compared.
bool id_in_snapshot(const ConfigSnapshot* s, uint64_t id) {
    const int count = clamp_count(s->array_count, kMaxArrays);
    for (int i = 0; i < count; ++i) {
        if (s->arrays[i].layouts[0].id == id) return true;
    }
    return false;
}

// The id the new array is created with, unless -pid gives one: four 15-bit
// draws of a linear congruential generator seeded from the first array's
// id, drawn again while an array has that id.
uint64_t generated_destination_id(const ConfigSnapshot* s) {
    // Seeded from the low 32 bits of the first array's id, or from 0 when there are no arrays, so
    // one snapshot always gives the same sequence of ids.
    uint32_t x = static_cast<uint32_t>(s->array_count > 0 ? s->arrays[0].layouts[0].id & 0xFFFFFFFFu
                                           : 0);
    auto draw = [&x]() -> uint64_t {
        x = x * 214013u + 2531011u;
        // Each draw keeps 15 bits of the state, a value from 0 to 32767.
        return (x >> 16) & 0x7FFFu;
    };
    uint64_t id = 0;
    do {
        const uint64_t r1 = draw(), r2 = draw(), r3 = draw(), r4 = draw();
        // The draws land at bits 48, 32, 16 and 0, so bits 15, 31, 47 and 63 stay clear. Draws 1,
        // 2, 3 and 4 give 0x0001000200030004.
        id = (r1 << 48) + (r2 << 32) + (r3 << 16) + r4;
    } while (id_in_snapshot(s, id));
    return id;
}

// Only the form and the range are checked here; whether the array exists is left to source_given.
// Because of that, source_index may be -1 at this point.
int take_array(CopyRequest& r, const SwitchArgs& a) {
    static constexpr ArrayRule kRules[] = {
        {ArrayCheck::kNotNumber, "array number missing\n"},
        {ArrayCheck::kNotOneDigit, "invalid array number\n"},
        {ArrayCheck::kOutOfRange, "invalid array number\n"},
    };
    if (take_array_number(a, r.snapshot, kRules, &r.source_number) == kStop) return kStop;
    r.source_index = find_array_index(r.snapshot, r.source_number);
    return 2;
}

// The name rules of this command: only ^ is refused, and the length
// message reads differently from create's.
int take_name(CopyRequest& r, const SwitchArgs& a) {
    const char* text = a.value();
    // No message may echo a name that holds a control character.
    if (text != nullptr && !check_name_control_characters(text)) return kStop;
    // The length is tested before the ^ rule, so a long name that also holds ^ gets the length
    // message.
    if (text != nullptr && strlen(text) > kArrayNameRoom - 1) {
        qz_printf("arry name limited to 31 characters <%s>\n", text);
        return kStop;
    }
    if (!check_array_name(text, "^", "character ^ not allowed in name string\n")) return kStop;
    snprintf(r.create.name, sizeof r.create.name, "%s", text);
    return 2;
}

int take_priority(CopyRequest& r, const SwitchArgs& a) {
    if (!a.has_value()) {
        qz_printf("no priority argument\n");
        return kStop;
    }
    return take_priority_value(r.create, a.value());
}

int take_preferred_id(CopyRequest& r, const SwitchArgs& a) {
    if (!a.has_value()) {
        qz_printf("no preferred id argument\n");
        return kStop;
    }
    // The id given also becomes destination_id, which replaces the generated one used to find the
    // new array.
    if (take_preferred_id_value(r.create, a.value()) == kStop) return kStop;
    r.destination_id = r.create.preferred_id;
    return 2;
}

// A create switch taken into the destination's request.
template <int (*Take)(CreateRequest&, const SwitchArgs&)>
int destination(CopyRequest& r, const SwitchArgs& a) {
    // Adapts a create-command switch handler to CopyRequest by passing only its create part.
    return Take(r.create, a);
}

template <auto Field>
int destination_flag(CopyRequest& r, const SwitchArgs&) {
    // A flag takes no value, so it uses only the switch.
    r.create.*Field = 1;
    return 1;
}

using Switch = SwitchDeclaration<CopyRequest>;

// This table has no -ns, -led or -z rows. -ul sets the request's own unlink field, and the other
// rows fill the destination's CreateRequest.
constexpr std::array kCopyOwnSwitches = std::to_array<Switch>({
    {{"-sub", "--sub-member", kCodeSubMember, "Count of disks in each sub-member of RAID10n or RAID50"},
     destination<take_sub_member>},
    {{"-sp", "--spare-disk", kCodeSpare, "Spare disk to assign"}, destination<take_spares>},
    {{"-d", "--disk", kCodeDisk, "Disk list"}, destination<take_disk_list>},
    {{"-s", "--size", kCodeSize, "Array size in MB, defaults to largest possible"},
     destination<take_size>},
    {{"-ds", "--d-spare", kCodeDSpare,
      "Enable distributed spare option for RAID5, RAID50, RAID10\n%s or RAID10"},
     destination_flag<&CreateRequest::d_spare>},
    {{"-ca", "--cache", kCodeCache, "Cache setting, defaults to \"rw\""}, destination<take_cache>},
    {{"-ms", "--max-size", kCodeMaxSize,
      "Prints the maximum possible size for an array, but does\n%s not create an array"},
     destination_flag<&CreateRequest::max_size>},
    {{"-n", "--name", kCodeName, "Gives the array a user supplied name"}, take_name},
    {{"-p", "--priority", kCodePriority, "Set the copy task priority"}, take_priority},
    {{"-pid", "--preferred-id", kCodePreferredId,
      "Sets the 64bit array id, defaults to randomly generatend"},
     take_preferred_id},
    {{"-ul", "--unlink", kCodeUnlink, "Unlinks on copy completion"},
     set_switch<&CopyRequest::unlink, 1>},
    {{"-sa", "--scan-array", kCodeScanArray, "Run array scan when idle"},
     destination_flag<&CreateRequest::scan_array>},
});
constexpr std::array kCopyArraySwitch = std::to_array<Switch>({
    {{"-a", "--array", kCodeArray, "Array to copy"}, take_array},
});
// -a comes first, then the level switches, then the rows shared with create.
constexpr auto kCopySwitches =
    joined(joined(kCopyArraySwitch, level_switches<CopyRequest>(destination<take_create_level>)),
           kCopyOwnSwitches);
constexpr auto kCopyOptions = option_rows(kCopySwitches);
constexpr OptionTable kCopyOptionTable = option_table(kCopyOptions, kCodeNoMatch);

bool source_given(const CopyRequest& r) {
    // Runs after the level rules, so a missing or unknown source is reported only once the level
    // and disks have passed.
    if (r.source_number == kNoSource) {
        qz_printf("no array specified for create copy operation\n");
        return false;
    }
    if (find_array_index(r.snapshot, r.source_number) < 0) {
        qz_printf("array %d not found\n", r.source_number);
        return false;
    }
    return true;
}

// Everything up to the library's answer on the size.
bool request_checked(CopyRequest& r, int count, char** args) {
    // Each step prints its own message, and && stops at the first one that fails.
    return parse_switches(kCopySwitches, kCopyOptionTable, "parse error <%s>\n", r, count, args) &&
           spares_present(r.create) &&
           level_rules_pass(r.create, "-CC") && source_given(r) &&
           spares_apart_from_disks(r.create) && disk_names_filled(r.create);
}

uint64_t source_sectors(const CopyRequest& r) {
    // Looks the index up again instead of using source_index; source_given has already made sure
    // the array exists.
    return r.snapshot->arrays[find_array_index(r.snapshot, r.source_number)]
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
    // Sectors are rounded up to whole MB at 2048 sectors per MB: 4097 sectors give (4097 + 2047) /
    // 2048 = 3 MB.
    const uint64_t source_up_mb = (sectors + 2047) / 2048;
    if (c.size_mb == 0) c.size_mb = source_up_mb;
    clamp_to_os_limit(c.size_mb);
    // With no -s, the source's size is the default, so a source smaller than kMinimumDefaultSizeMb
    // ends the command here.
    if (c.size_mb < kMinimumDefaultSizeMb) {
        qz_printf("there is insufficient free space (%" PRId64
                  "MB) to create the requested array\n",
                  static_cast<int64_t>(c.size_mb));
        return false;
    }
    // The task check runs only after the size has passed the maximum and minimum tests.
    if (task_active(r.snapshot, r.source_number)) {
        qz_printf("can't copy while a task is active\n");
        return false;
    }
    if (c.size_mb < source_up_mb) {
        // The message shows the source rounded down, sectors / 2048, while the test uses the
        // rounded-up size; 4097 sectors print as 2 but need 3.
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
        // The pause comes before every read, the first included, which gives the controller time
        // to list the new array.
        host::operations.sleep_ms(kLookPauseMs);
        read_config_snapshot(current_group_record(), r.snapshot);
        // Indices can shift once an array is added, so the source is located again in each fresh
        // snapshot.
        r.source_index = find_array_index(r.snapshot, r.source_number);
        const int destination = array_number_by_id(r.snapshot, r.destination_id);
        const int index = destination < 0 ? -1 : find_array_index(r.snapshot, destination);
        if (index >= 0) {
            snprintf(r.destination_name, sizeof r.destination_name, "%s",
                     r.snapshot->arrays[index].layouts[0].device_name);
            return true;
        }
        // One dot for each look that misses.
        qz_printf(".");
    }
    qz_printf("can't find id (0x%012" PRIx64 ") of newly created array\n", r.destination_id);
    return false;
}

// The array to copy may have gone while the new one was created; nothing
// is then copied.
bool source_still_present(CopyRequest& r) {
    // source_index as the last look of destination_found left it.
    if (r.source_index < 0) {
        qz_printf("array %d to copy is no longer present, copy not started\n", r.source_number);
        return false;
    }
    snprintf(r.source_name, sizeof r.source_name, "%s",
             r.snapshot->arrays[r.source_index].layouts[0].device_name);
    return true;
}

bool destination_created(CopyRequest& r) {
    // The array is created under destination_id so that destination_found can find it by that id.
    r.create.preferred_id = r.destination_id;
    // Only the copy-destination flag and scan_array are passed; create's no-sync, leave-data and
    // zero flags have no switch here.
    const uint32_t flags = kCreateCopyDestination | (r.create.scan_array ? kCreateScanArray : 0u);
    if (create_array_call(r.create, flags) != kKxSuccess) {
        qz_printf("error creating array for copy, check arguments\n");
        return false;
    }
    qz_printf("destination array created successfully\n");
    return true;
}

int start_copy(const CopyRequest& r) {
    // The names come from the refreshed snapshot; unlink and priority come from -ul and -p.
    const int result = kx::KX_ApiCopyLogicalDevice(current_group_record(), r.source_name,
                                                   r.destination_name, 0, 0, r.unlink,
                                                   r.create.priority, 0);
    if (result != kKxSuccess) {
        qz_printf("error starting copy operation\n");
        // The return is the command's result: 0 on failure, 1 once the copy has started.
        return 0;
    }
    qz_printf("copy started\n");
    return 1;
}

}  // namespace

const OptionTable kCreateCopySwitchTable = kCopyOptionTable;

void print_create_copy_help() { qz_print_text(kCopyHelp); }

int create_copy_command(ConfigSnapshot* snapshot, int count, char** args) {
    // The snapshot is read first, so the generated id and the array limit reflect the group as it
    // is now.
    read_config_snapshot(current_group_record(), snapshot);
    // The request holds 20 KB of name slots; one per process is enough.
    static CopyRequest r;
    // Clears whatever the previous call left in the static request.
    r = CopyRequest{};
    r.snapshot = snapshot;
    reset_create_request(r.create, snapshot);
    r.source_number = kNoSource;
    r.source_index = -1;
    // Generated before parsing; -pid replaces it.
    r.destination_id = generated_destination_id(snapshot);
    if (snapshot->array_count >= kMaxArraysPerGroup) {
        qz_printf("error, maximum of 8 arrays allowed\n");
        return 0;
    }
    uint64_t maximum_mb = 0;
    if (!request_checked(r, count, args) || !create_maximum_known(r.create, &maximum_mb)) return 0;
    // Clamps a requested size before it is compared; -ms below prints the library's maximum
    // unclamped.
    clamp_to_os_limit(r.create.size_mb);
    if (r.create.max_size) {
        qz_printf("Max Possible Size: %" PRId64 "\n", static_cast<int64_t>(maximum_mb));
        // With -ms the command prints the maximum and returns 0; nothing is created.
        return 0;
    }
    // Once destination_created succeeds, a later failure returns 0 and leaves the new array in
    // place.
    if (!size_settled(r, maximum_mb) || !destination_created(r) || !destination_found(r) ||
        !source_still_present(r)) {
        return 0;
    }
    return start_copy(r);
}
