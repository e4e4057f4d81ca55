// Program entry, controller-group selection and dispatch.
#pragma once

#include "platform/kx_api.h"

constexpr int kMaxArguments = 80;
constexpr int kArgumentSlots = 82;
constexpr int kMaxGroups = 8;

// Process-wide argument table: slot 0 the program name, slot 1 the
// command switch; slots behind the last argument are null.
extern char* g_arguments[kArgumentSlots];

extern ControllerGroup g_groups[kMaxGroups];
extern int g_group_count;
extern int current_group;  // index into g_groups, -1 when none

// The current group's record, or null when current_group is -1; every
// library call of every command passes this as its group argument.
ControllerGroup* current_group_record();

// A command handler: count and first argument slot; nonzero = success.
using CommandHandler = int (*)(int count, char** arguments);

int select_controller_groups(int count, char** arguments);

// The whole program: returns the process exit code.
int qzadm_main(int argc, char** argv);
