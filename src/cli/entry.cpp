#include "cli/entry.h"

#include <cstdio>
#include <cstring>

#include "array/copy.h"
#include "array/create.h"
#include "array/delete.h"
#include "array/split.h"
#include "array/transform.h"
#include "follow/follow.h"
#include "manage/manage.h"
#include "model/options.h"
#include "platform/console.h"

char* g_arguments[kArgumentSlots];

namespace {

constexpr int kNoSuchCommand = 42;
constexpr int kHelpCode = 10;

const OptionEntry kTopLevelRows[] = {
    {"-?", "--help", kHelpCode, "Help for commands, option -? for specific command help"},
    {"-M", "--manage", 1, "Manage controllers, arrays and disks commands"},
    {"-C", "--create", 2, "Create array command"},
    {"-D", "--delete", 3, "Deletes an array"},
    {"-T", "--transform", 4, "Transform array command"},
    {"-S", "--split", 5, "Split mirror command"},
    {"-F", "--follow", 6, "Follow or monitor arrays and disks"},
    {"-CP", "--copy", 8, "Copy array"},
    {"-CC", "--create-copy", 9, "Create and Copy to newly Created array"},
};

// The manage command sees its own switch as element 0; every other
// command starts at the argument behind its switch. Copy (8) has a row in
// the command table but no handler, so it is answered as unknown.
const CommandDispatch kDispatch[] = {
    {1, manage_command, 1},    {2, create_command, 2}, {3, delete_command, 2},
    {4, transform_command, 2}, {5, split_command, 2},  {6, follow_command, 2},
    {9, create_copy_command, 2},
};

const char kMainHelp[] =
    "qzadm -?\n"
    "\n"
    "       -?,   --help\n"
    "             Prints this help. Give -? after a command switch for the\n"
    "             options of that command, for example: qzadm -C -?\n"
    "\n"
    "       -C,   --create\n"
    "             Creates an array of type linear, volume, RAID0, RAID1,\n"
    "             RAID1n, RAID10, RAID10n, RAID5 or RAID50, with optional\n"
    "             spares, distributed sparing, size, sub-member count and\n"
    "             cache settings.\n"
    "\n"
    "       -CC,  --create-copy\n"
    "             Creates an array and copies a given array onto it. The two\n"
    "             arrays stay linked until the next reboot or until --unlink.\n"
    "\n"
    "       -D,   --delete\n"
    "             Deletes an array. There are no optional arguments.\n"
    "\n"
    "       -F,   --follow\n"
    "             Follows (monitors) arrays and disks and logs their events\n"
    "             to the syslog facility. Do not run more than one follow at\n"
    "             a time.\n"
    "\n"
    "       -M,   --manage\n"
    "             Queries and maintains controllers, arrays and disks.\n"
    "\n"
    "       -S,   --split\n"
    "             Splits a mirror. The split off array is hidden by default.\n"
    "\n"
    "       -T,   --transform\n"
    "             Transforms an array to another RAID type or capacity.\n"
    "\n";

// The texts the entry itself puts into the argument table.
char g_cg_switch[] = "-cg";
char g_all_groups[] = "*";

void select_group(int number) {
    if (g_selected_count < kMaxGroups) g_selected_groups[g_selected_count] = number;
    ++g_selected_count;
}

void print_main_help() { qz_printf("%s", kMainHelp); }

}  // namespace

const OptionTable kTopLevelCommands = {
    kTopLevelRows, static_cast<int>(sizeof kTopLevelRows / sizeof kTopLevelRows[0]),
    kNoSuchCommand};

const CommandDispatch* find_command_dispatch(int code) {
    for (const CommandDispatch& row : kDispatch) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

int select_controller_groups(int count, char** arguments) {
    g_selected_count = 0;
    if (count < 0) count = 0;

    for (int i = 0; i < count; ++i) {
        if (strings_equal(arguments[i], "-?")) {
            // The command only prints its help; group number 0 may be in
            // no record, in which case current_group becomes -1.
            select_group(0);
            return count + 1;
        }
    }

    int at = -1;
    for (int i = 0; i < count && at < 0; ++i) {
        if (is_switch(arguments[i], "-cg", "--controller-group")) at = i;
    }

    if (at < 0) {
        if (g_group_count < 2) {
            select_group(static_cast<int>(g_groups[0].group_id));
            return count + 1;
        }
        qz_printf("multiple controller groups and no controller group specified\n");
        qz_printf("--controller-group or -cg option required\n");
        return 0;
    }

    int given = 0;
    int next = at + 1;
    for (; next < count; ++next) {
        // Read as "%d" reads it, with a defined value beyond int.
        int number = 0;
        if (!read_int(arguments[next], &number)) break;
        if (group_index(number) < 0) {
            qz_printf("controller group %d is not present\n", number);
            return 0;
        }
        ++given;
        select_group(number);  // keeps at most 8
    }

    if (given > g_group_count) {
        qz_printf("there were %d controller groups specified and only %d exist\n", given,
                  g_group_count);
        return 0;
    }
    if (g_selected_count > kMaxGroups) g_selected_count = kMaxGroups;

    for (int i = 0; i < g_selected_count; ++i) {
        for (int j = i + 1; j < g_selected_count; ++j) {
            if (g_selected_groups[i] == g_selected_groups[j]) {
                qz_printf("duplicate controller group %d\n", g_selected_groups[i]);
                return 0;
            }
        }
    }

    int consumed = 1 + given;
    if (given == 0) {
        if (at + 1 < count && strings_equal(arguments[at + 1], "*")) {
            for (int i = 0; i < g_group_count && i < kMaxGroups; ++i)
                select_group(static_cast<int>(g_groups[i].group_id));
            consumed = 2;
        } else {
            qz_printf("no valid controller groups specified\n");
            return 0;
        }
    }

    // Close the gap: later arguments move down onto the switch's slot; the
    // slots freed at the end are emptied.
    for (int i = at; i + consumed < count; ++i) arguments[i] = arguments[i + consumed];
    for (int i = count - consumed; i < count; ++i) arguments[i] = nullptr;
    return count - consumed + 1;
}

namespace {

bool any_argument_is(int count, const char* short_form, const char* long_form) {
    bool found = false;
    for (int i = 0; i < count; ++i) found = found || is_switch(g_arguments[i], short_form, long_form);
    return found;
}

// With several groups, "-M -qa" without -cg queries every group: "-cg *"
// is added behind the arguments. Returns the new count.
int add_all_groups_to_query_all(int count) {
    if (g_group_count <= 1) return count;
    // count is at most 80 here, so the two extra slots are free.
    if (any_argument_is(count, "-M", "--manage") && any_argument_is(count, "-qa", "--query-all") &&
        !any_argument_is(count, "-cg", "--controller-group")) {
        g_arguments[count++] = g_cg_switch;
        g_arguments[count++] = g_all_groups;
    }
    return count;
}

void print_group_banner(int number) {
    // With no record for the number (the help pass selects 0, which a host
    // need not have), the banner shows the selected number.
    const ControllerGroup* g = current_group_record();
    int shown = g != nullptr ? static_cast<int>(g->group_id) : number;
    qz_printf("\n\n");
    qz_printf("++++++++++++++++++++++++\n");
    qz_printf("+ Controller Group: %-2d +\n", shown);
    qz_printf("++++++++++++++++++++++++\n\n");
}

// Runs the command on the current group: 1 success, 0 failure, -1 when the
// command switch is unknown or duplicated (the run ends with exit code 1).
int run_command_on_group(int count) {
    clear_seen_options();
    int code = option_lookup(&kTopLevelCommands, g_arguments[1]);
    if (code == kOptionDuplicate) return -1;
    const CommandDispatch* dispatch = find_command_dispatch(code);
    if (dispatch == nullptr) {
        qz_printf("unknown top level command, use  -? for help\n");
        return -1;
    }
    clear_seen_options();
    int handler_count = count - dispatch->first_slot;
    if (handler_count < 0) handler_count = 0;
    return dispatch->handler(handler_count, &g_arguments[dispatch->first_slot]) != 0 ? 1 : 0;
}

// Runs the command once per selected group; returns the exit code.
int run_on_selected_groups(int count, bool follow) {
    int successes = 0;
    int failures = 0;
    for (int s = 0; s < g_selected_count; ++s) {
        int number = g_selected_groups[s];
        current_group = group_index(number);
        if (g_group_count > 1 && !follow) print_group_banner(number);
        int outcome = run_command_on_group(count);
        if (outcome < 0) return 1;
        outcome != 0 ? ++successes : ++failures;
    }
    if (successes == 0) return 1;
    if (failures > 0) qz_printf("the command was successful on some controller groups\n");
    return 0;
}

}  // namespace

int qzadm_main(int argc, char** argv) {
    if (argc > kMaxArguments) {
        qz_printf("Error: Maximum number of command arguments to qzadm is %d.\n", kMaxArguments);
        return 1;
    }
    int count = argc;
    for (int i = 0; i < kArgumentSlots; ++i) g_arguments[i] = i < argc ? argv[i] : nullptr;
    console_set_up_output();
    qz_printf("\n\n");
    if (count <= 2 || is_switch(g_arguments[1], "-?", "--help")) {
        print_main_help();
        return 1;
    }
    // The library is bound just before its first call, so that help and
    // the argument limit work without it.
    char bind_error[512];
    if (!bind_management_library(bind_error, sizeof bind_error)) {
        qz_printf("%s", bind_error);
        return 1;
    }
    const int instances = read_controller_groups();
    count = add_all_groups_to_query_all(count);
    if (instances != kKxSuccess) {
        qz_printf("error reading from controller(s)\n");
        return 1;
    }
    if (g_group_count == 0) {
        qz_printf("no controllers found\n");
        return 1;
    }
    const bool follow = any_argument_is(count, "-F", "--follow");
    count = select_controller_groups(count - 1, &g_arguments[1]);
    if (count == 0 || g_selected_count == 0) return 1;
    return run_on_selected_groups(count, follow);
}
