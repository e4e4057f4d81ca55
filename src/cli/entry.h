// Program entry, controller-group selection and dispatch.
#pragma once

#include "model/group_context.h"
#include "platform/kx_api.h"
#include "model/options.h"

constexpr int kMaxArguments = 80;
constexpr int kArgumentSlots = 82;

// Process-wide argument table: slot 0 the program name, slot 1 the
// command switch; slots behind the last argument are null.
extern char* g_arguments[kArgumentSlots];

// A command handler: the snapshot to read the group's configuration into,
// count and first argument slot; nonzero = success.
using CommandHandler = int (*)(ConfigSnapshot* snapshot, int count, char** arguments);

// Fills the selection from the arguments (count, first slot), removes the
// first -cg switch and what it consumed from the argument table, and
// returns the new argument count with slot 0 counted, or 0 after a message.
int select_controller_groups(int count, char** arguments);

// The top-level command table (no-match result 42).
extern const OptionTable kTopLevelCommands;

// What the entry does with a top-level lookup result.
struct CommandDispatch {
    int code;
    CommandHandler handler;  // null: the code names no runnable command
    int first_slot;          // handler gets count - first_slot, &g_arguments[first_slot]
};
// The row for `code`, or null when the code is not dispatched.
const CommandDispatch* find_command_dispatch(int code);

// The whole program: returns the process exit code.
int qzadm_main(int argc, char** argv);
