// The delete command: deletes the listed arrays (or all of them) one by
// one, asking for each unless told not to. A refusal of one array (not
// found, system array, locked, not confirmed, library failure) is reported
// and the next array is taken. The command fails on an argument error and
// when no listed array was deleted.
#include "array/delete.h"

#include <array>
#include <cstring>

#include "array/array_arguments.h"
#include "model/group_context.h"
#include "model/options.h"
#include "model/config_parser.h"
#include "model/queries.h"
#include "model/snapshot.h"
#include "model/switches.h"
#include "text/console.h"
#include "platform/kx_api.h"
#include "platform/system_array.h"

namespace {

// One answer line: 79 characters and the NUL.
constexpr size_t kAnswerRoom = 80;

constexpr const char kDeleteHelp[] =
    "qzadm -D\n"
    "\n"
    "DELETE\n"
    "------\n"
    "       Long form:\n"
    "              --delete --array <list> [--no-ask] [--controller-group <group number>]\n"
    "       Short form:\n"
    "              -D -a <list> [-na] [-cg <group number>]\n"
    "\n"
    "OPTIONS\n"
    "       -cg, --controller-group <group number>\n"
    "              The controller group whose arrays are deleted.\n"
    "\n"
    "       -na, --no-ask\n"
    "              Delete without asking for confirmation of each array.\n"
    "\n"
    "EXAMPLES\n"
    "       qzadm -D --array 1 2\n"
    "              Delete arrays 1 and 2.\n"
    "\n"
    "       qzadm -D --array *\n"
    "              Delete all arrays.\n";

// Delete's switches. Either may be given again (a later -a list replaces the
// earlier one), so their codes lie outside the lookup's seen table.
enum DeleteCode : int {
    kCodeArray = kSeenTableSize,
    kCodeNoAsk,
    kCodeNoMatch,
};

struct DeleteRequest {
    const ConfigSnapshot* snapshot;  // the group's, read by the command
    NumberList list;
    bool ask;
};

// The list behind -a: "*" for every array, or the numbers up to the first
// argument that is no number of at most two digits, which is read as the
// next switch; a number may come twice. The list has room for 256
// numbers, more than the argument table can hold; should it fill, the
// next argument is read as a switch too.
int take_arrays(DeleteRequest& r, const SwitchArgs& a) {
    static constexpr ListRules kRules = {
        "-a or --array missing array list\n", ListStar::kEveryArray, nullptr, nullptr, nullptr,
        "no arrays specified\n", nullptr};
    r.list.count = 0;
    const int room = static_cast<int>(std::size(r.list.numbers));
    return take_number_list(a, r.snapshot, kRules, {r.list.numbers, &r.list.count, room});
}

// Any other argument is answered with the whole help.
void unknown_argument(const SwitchArgs&) {
    qz_printf("No array argument specified.\n\n");
    qz_print_text(kDeleteHelp);
}

using Switch = SwitchDeclaration<DeleteRequest>;

constexpr std::array kDeleteSwitches = std::to_array<Switch>({
    {{"-a", "--array", kCodeArray, "Arrays to delete"}, take_arrays},
    {{"-na", "--no-ask", kCodeNoAsk, "Delete without asking for confirmation"},
     set_switch<&DeleteRequest::ask, false>},
});
constexpr auto kDeleteOptions = option_rows(kDeleteSwitches);
constexpr OptionTable kDeleteOptionTable = option_table(kDeleteOptions, kCodeNoMatch);

// The device name of the first non-"Core" disk with this id, or null.
const char* disk_name_by_id(const ConfigSnapshot* s, uint64_t id) {
    const int slots = clamp_count(s->disk_count, kMaxDiskSlots);
    for (int d = 0; d < slots; ++d) {
        const DiskRecord& disk = s->disks[d];
        if (is_core_slot(disk)) continue;
        if (disk.id == id) return disk.device_name;
    }
    return nullptr;
}

// Asks about one array. Only "yes" or "YES" confirm; the line ending
// ("\n" or "\r\n") is not part of the answer, so a last line without one
// still counts. A line longer than the answer room is read to its end, so
// its tail can't stand as the answer to the next question; it confirms
// nothing. The end of the input is a no.
bool confirmed(int array_number) {
    qz_printf("\nDelete Array %d, are you sure?(YES,NO):  ", array_number);
    char answer[kAnswerRoom] = {};
    if (!console_read_line(answer, sizeof answer)) return false;
    size_t length = strlen(answer);
    bool whole_line = false;
    if (length > 0 && answer[length - 1] == '\n') {
        answer[--length] = '\0';
        if (length > 0 && answer[length - 1] == '\r') answer[--length] = '\0';
        whole_line = true;
    }
    if (!whole_line && length == kAnswerRoom - 1) {
        char rest[kAnswerRoom];
        size_t rest_length = 0;
        do {
            if (!console_read_line(rest, sizeof rest)) break;
            rest_length = strlen(rest);
        } while (rest_length == 0 || rest[rest_length - 1] != '\n');
        return false;
    }
    return strcmp(answer, "yes") == 0 || strcmp(answer, "YES") == 0;
}

// Deletes one listed array, or says why not; true when it was deleted.
bool delete_one(const ConfigSnapshot* s, int array_number, bool ask) {
    const int index = find_array_index(s, array_number);
    if (index < 0) {
        qz_printf("can't find array %d\n", array_number);
        return false;
    }
    if (is_system_array(array_number)) {
        qz_printf("skipping array %d, can't delete system array from qzadm, use bios\n",
                  array_number);
        return false;
    }
    const ArrayLayout& layout = s->arrays[index].layouts[0];
    if (layout.lock_count != 0) {
        qz_printf("array %d is locked by an application and cannot be deleted\n"
                  "try unmounting any file systems that may be using it\n",
                  layout.number);
        return false;
    }
    if (ask && !confirmed(array_number)) return false;

    // A LEGACY array lives on its disk's old format; initialising the disk
    // of its first element is what really removes it.
    const bool legacy = strcmp(layout.raid_type, "LEGACY") == 0;
    int init_result = 0;
    if (legacy) {
        init_result = kx::KX_ApiInitializePhysicalDevice(
            current_group_record(), 1, disk_name_by_id(s, layout.elements[0].disk_id), 0, 0, 1);
    }
    qz_printf("deleting array %d\n", layout.number);
    const int delete_result =
        kx::KX_ApiDeleteLogicalDevice(current_group_record(), 1, &layout, 0, 0, 1);
    if (delete_result != kKxSuccess && !(legacy && init_result == kKxSuccess)) {
        qz_printf("delete array failure array %d\n", layout.number);
        return false;
    }
    return true;
}

}  // namespace

const OptionTable kDeleteSwitchTable = kDeleteOptionTable;

void print_delete_help() { qz_print_text(kDeleteHelp); }

int delete_command(ConfigSnapshot* snapshot, int count, char** args) {
    read_config_snapshot(current_group_record(), snapshot);
    DeleteRequest r{snapshot, {}, true};
    if (!parse_switches(kDeleteSwitches, kDeleteOptionTable, unknown_argument, r, count, args))
        return 0;
    if (r.list.count == 0) {
        qz_printf("missing array argument\n");
        return 0;
    }
    if (r.ask) qz_printf("\n");
    int deleted = 0;
    for (int n = 0; n < r.list.count; ++n)
        if (delete_one(snapshot, r.list.numbers[n], r.ask)) ++deleted;
    return deleted > 0 ? 1 : 0;
}
