#include "cli/entry.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "array/copy.h"
#include "array/create.h"
#include "array/delete.h"
#include "array/split.h"
#include "array/transform.h"
#include "follow/follow.h"
#include "follow/follow_options.h"
#include "manage/manage.h"
#include "manage/request.h"
#include "model/options.h"
#include "model/reading_view.h"
#include "model/switches.h"
#include "platform/console_output.h"
#include "text/console.h"

char* g_arguments[kArgumentSlots];

namespace {


constexpr HelpWhen kAsked = HelpWhen::kAsked;
constexpr HelpWhen kAskedOrBare = HelpWhen::kAskedOrBare;
constexpr GroupRun kEachGroup = GroupRun::kEachGroup;

// The manage command sees its own switch as element 0; every other
// command starts at the argument behind its switch. Copy has a row but no
// handler, so it is answered as unknown; the main help is answered before
// any command is looked up.
constexpr std::array kCommands = std::to_array<CommandDeclaration>({
    {{"-?", "--help", kCommandHelp, "Help for commands, option -? for specific command help"},
     nullptr, 0, nullptr, nullptr, kAsked, kCommandFailed, kEachGroup},
    {{"-M", "--manage", kCommandManage, "Manage controllers, arrays and disks commands"},
     manage_command, 1, &kManageOptionTable, print_manage_help, kAskedOrBare, kCommandDone, kEachGroup},
    {{"-C", "--create", kCommandCreate, "Create array command"}, create_command, 2,
     &kCreateSwitchTable, print_create_help, kAskedOrBare, kCommandDone, kEachGroup},
    {{"-D", "--delete", kCommandDelete, "Deletes an array"}, delete_command, 2,
     &kDeleteSwitchTable, print_delete_help,
     kAskedOrBare, kCommandFailed, kEachGroup},
    {{"-T", "--transform", kCommandTransform, "Transform array command"}, transform_command, 2,
     &kTransformSwitchTable, print_transform_help, kAskedOrBare, kCommandFailed, kEachGroup},
    {{"-S", "--split", kCommandSplit, "Split mirror command"}, split_command, 2,
     &kSplitSwitchTable, print_split_help,
     kAskedOrBare, kCommandFailed, kEachGroup},
    {{"-F", "--follow", kCommandFollow, "Follow or monitor arrays and disks"}, follow_command, 2,
     &kFollowOptions, print_follow_help, kAsked, kCommandFailed, GroupRun::kOnceInAll},
    {{"-CP", "--copy", kCommandCopy, "Copy array"}, nullptr, 0, nullptr, nullptr, kAsked, kCommandFailed,
     kEachGroup},
    {{"-CC", "--create-copy", kCommandCreateCopy, "Create and Copy to newly Created array"},
     create_copy_command, 2, &kCreateCopySwitchTable, print_create_copy_help, kAskedOrBare, kCommandDone, kEachGroup},
});
constexpr auto kCommandRows = option_rows(kCommands);
constexpr OptionTable kTopLevelCommands = option_table(kCommandRows, kNoSuchCommand);

// The option row of a declared command; the build fails for any other.
constexpr OptionEntry command_switch(CommandCode code) {
    for (const CommandDeclaration& c : kCommands)
        if (c.option.code == code) return c.option;
    return {};
}
constexpr OptionEntry kHelpSwitch = command_switch(kCommandHelp);
constexpr OptionEntry kManageSwitch = command_switch(kCommandManage);
static_assert(kHelpSwitch.short_switch != nullptr && kManageSwitch.short_switch != nullptr);

// The switch that selects controller groups: the entry takes it out of any
// command's arguments before the command sees them.
constexpr OptionEntry kGroupSwitch = {"-cg", "--controller-group", kControllerGroupSwitch,
                                      "Controller groups the command works on"};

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

// The texts the entry itself puts into the argument table: kGroupSwitch's
// short form, and every group.
char g_cg_switch[] = "-cg";
char g_all_groups[] = "*";

void select_group(int number) {
    if (g_selected_count < kMaxGroups) g_selected_groups[g_selected_count] = number;
    ++g_selected_count;
}

void print_main_help() { qz_print_text(kMainHelp); }

bool is_form_of(const OptionEntry& row, const char* argument) {
    return is_switch(argument, row.short_switch, row.long_switch);
}

}  // namespace

std::span<const CommandDeclaration> command_declarations() { return kCommands; }

const CommandDeclaration* find_command(int code) {
    for (const CommandDeclaration& row : kCommands) {
        if (row.option.code == code) return &row;
    }
    return nullptr;
}

int select_controller_groups(int count, char** arguments) {
    g_selected_count = 0;
    if (count < 0) count = 0;

    for (int i = 0; i < count; ++i) {
        if (strings_equal(arguments[i], kHelpSwitch.short_switch)) {
            // The command only prints its help; group number 0 may be in
            // no record, in which case current_group becomes -1.
            select_group(0);
            return count + 1;
        }
    }

    int at = -1;
    for (int i = 0; i < count && at < 0; ++i) {
        if (is_form_of(kGroupSwitch, arguments[i])) at = i;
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

bool any_argument_is(int count, const OptionEntry& row) {
    bool found = false;
    for (int i = 0; i < count; ++i) found = found || is_form_of(row, g_arguments[i]);
    return found;
}

// The same for the row of `table` with `code`.
bool any_argument_is(int count, const OptionTable& table, int code) {
    for (int r = 0; r < table.row_count; ++r)
        if (table.rows[r].code == code) return any_argument_is(count, table.rows[r]);
    return false;
}

// With several groups, "-M -qa" without -cg queries every group: "-cg *"
// is added behind the arguments. Returns the new count.
int add_all_groups_to_query_all(int count) {
    if (g_group_count <= 1) return count;
    // count is at most 80 here, so the two extra slots are free.
    if (any_argument_is(count, kManageSwitch) &&
        any_argument_is(count, kManageOptionTable, kManageQueryAll) &&
        !any_argument_is(count, kGroupSwitch)) {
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

// The declaration of the command switch, or null after saying it is unknown.
const CommandDeclaration* command_asked() {
    clear_seen_options();
    const CommandDeclaration* command = find_command(option_lookup(&kTopLevelCommands, g_arguments[1]));
    if (command == nullptr || command->handler == nullptr) {
        qz_printf("unknown top level command, use  -? for help\n");
        return nullptr;
    }
    return command;
}

bool asks_for_help(const CommandDeclaration& command, int count) {
    if (count <= 2) return command.help_when == HelpWhen::kAskedOrBare;
    return is_form_of(kHelpSwitch, g_arguments[2]);
}

// Runs the command on the current group; returns its outcome.
int run_command_on_group(const CommandDeclaration& command, int count) {
    if (asks_for_help(command, count)) {
        command.help();
        return command.help_outcome;
    }
    clear_seen_options();
    int handler_count = count - command.first_slot;
    if (handler_count < 0) handler_count = 0;
    return command.handler(&g_snapshot, handler_count, &g_arguments[command.first_slot]);
}

// True when an argument names a command that runs once in all: the groups
// then get no banners.
bool once_in_all_asked(int count) {
    for (const CommandDeclaration& c : kCommands)
        if (c.run == GroupRun::kOnceInAll &&
            any_argument_is(count, c.option))
            return true;
    return false;
}

// Runs the command once per selected group; returns the exit code. An
// unknown command ends the run under the first group's banner.
int run_on_selected_groups(int count, bool banners_allowed) {
    const bool banners = g_group_count > 1 && banners_allowed;
    constexpr int kNotCovered = -1;
    int covered = kNotCovered;  // else the outcome that answered for every group
    int successes = 0;
    int failures = 0;
    for (int s = 0; s < g_selected_count; ++s) {
        int number = g_selected_groups[s];
        current_group = group_index(number);
        if (banners) print_group_banner(number);
        const CommandDeclaration* command = command_asked();
        if (command == nullptr) return 1;
        const int outcome =
            covered != kNotCovered ? covered : run_command_on_group(*command, count);
        if (command->run == GroupRun::kOnceInAll &&
            (outcome == kCoveredAllGroups || outcome == kFailedAllGroups))
            covered = outcome;
        command_succeeded(outcome) ? ++successes : ++failures;
    }
    if (successes == 0) return 1;
    if (failures > 0) qz_printf("the command was successful on some controller groups\n");
    return 0;
}

// A query listing only reads, and waits on nothing: the reading of the
// groups and every group's listing then go under one command view.
bool asks_only_to_read(int count) {
    return is_form_of(kManageSwitch, g_arguments[1]) && manage_asks_query(count - 1, &g_arguments[1]);
}

// Reads the controller groups, selects those the arguments name and runs
// the command on them; returns the exit code.
int run_command(int count) {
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
    const bool banners = !once_in_all_asked(count);
    count = select_controller_groups(count - 1, &g_arguments[1]);
    if (count == 0 || g_selected_count == 0) return 1;
    return run_on_selected_groups(count, banners);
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
    if (count <= 2 || is_form_of(kHelpSwitch, g_arguments[1])) {
        print_main_help();
        return 1;
    }
    // The library is bound just before its first call, so that help and
    // the argument limit work without it.
    char bind_error[512];
    if (!bind_management_library(bind_error, sizeof bind_error)) {
        qz_print_lines(bind_error);
        return 1;
    }
    if (asks_only_to_read(count)) begin_command_view();
    const int code = run_command(count);
    end_command_view();
    return code;
}
