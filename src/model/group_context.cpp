#include "model/group_context.h"

ControllerGroup g_groups[kMaxGroups];
int g_group_count = 0;
int current_group = -1;

ControllerGroup* current_group_record() {
    if (current_group < 0 || current_group >= kMaxGroups) return nullptr;
    return &g_groups[current_group];
}
