// The controller groups the library reported and the one a command runs
// on. The entry fills the table and sets `current_group`; commands pass
// current_group_record() to every library call.
#pragma once

#include "qz_vbdll.h"

constexpr int kMaxGroups = 8;

extern ControllerGroup g_groups[kMaxGroups];
extern int g_group_count;
extern int current_group;  // index into g_groups, -1 when none

// The groups the command runs on: group numbers in the order given. The
// entry fills them; follow mode polls them all in one loop.
extern int g_selected_groups[kMaxGroups];
extern int g_selected_count;

// Index of the first filled record with this group number, or -1.
int group_index(int number);

// The current group's record, or null when current_group is -1; every
// library call of every command passes this as its group argument.
ControllerGroup* current_group_record();

// Reads the controller groups from the library into the group table (the
// records it leaves alone keep the library's defaults); returns the
// library's result.
int read_controller_groups();
