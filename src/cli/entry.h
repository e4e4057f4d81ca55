// Program entry, controller-group selection and dispatch.
#pragma once

#include <span>

#include "model/group_context.h"
#include "platform/kx_api.h"
#include "model/command.h"
#include "model/options.h"

constexpr int kMaxArguments = 80;
constexpr int kArgumentSlots = 82;

// Process-wide argument table: slot 0 the program name, slot 1 the
// command switch; slots behind the last argument are null.
extern char* g_arguments[kArgumentSlots];


// Fills the selection from the arguments (count, first slot), removes the
// first -cg switch and what it consumed from the argument table, and
// returns the new argument count with slot 0 counted, or 0 after a message.
int select_controller_groups(int count, char** arguments);

// Codes of the top-level commands.
enum CommandCode : int {
    kCommandManage = 1,
    kCommandCreate = 2,
    kCommandDelete = 3,
    kCommandTransform = 4,
    kCommandSplit = 5,
    kCommandFollow = 6,
    kCommandCopy = 8,
    kCommandCreateCopy = 9,
    kCommandHelp = 10,
    kControllerGroupSwitch = 11,  // -cg, which the entry takes before any command
    kNoSuchCommand = 42,
};

// When a command's help is printed instead of running it.
enum class HelpWhen {
    kAsked,        // "-?" or "--help" right behind the switch
    kAskedOrBare,  // that, or nothing behind the switch
};

// How a command meets several selected controller groups.
enum class GroupRun {
    kEachGroup,  // once per group, under the group's banner
    kOnceInAll,  // without banners; a run that answers kCoveredAllGroups or
                 // kFailedAllGroups counts for the groups after it too
};

// One top-level command, declared once: the lookup, the dispatch, the
// help and the group loop all read this row.
struct CommandDeclaration {
    OptionEntry option;      // forms, code, description
    CommandHandler handler;  // null: declared but not runnable, answered as unknown
    int first_slot;          // the handler gets count - first_slot, &g_arguments[first_slot]
    const OptionTable* switches;  // the command's own switches; null for none
    void (*help)();
    HelpWhen help_when;
    int help_outcome;  // what a help run returns: kCommandDone (exit 0) or kCommandFailed
    GroupRun run;
};

// The declaration with `code`, or null.
const CommandDeclaration* find_command(int code);
// Every declaration, in the order of the lookup.
std::span<const CommandDeclaration> command_declarations();

// The whole program: returns the process exit code.
int qzadm_main(int argc, char** argv);
