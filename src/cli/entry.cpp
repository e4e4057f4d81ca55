#include "cli/entry.h"

char* g_arguments[kArgumentSlots];
ControllerGroup g_groups[kMaxGroups];
int g_group_count = 0;
int current_group = -1;

ControllerGroup* current_group_record() {
    if (current_group < 0 || current_group >= kMaxGroups) return nullptr;
    return &g_groups[current_group];
}

int select_controller_groups(int count, char**) { return count; }

int qzadm_main(int, char**) { return 1; }
