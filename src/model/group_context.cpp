#include "model/group_context.h"

ControllerGroup g_groups[kMaxGroups];
int g_group_count = 0;
int current_group = -1;
int g_selected_groups[kMaxGroups];
int g_selected_count = 0;

// Only the records the library filled count: the ones behind them still
// hold the defaults and name no group of this host.
int group_index(int number) {
    for (int i = 0; i < g_group_count; ++i) {
        if (static_cast<int>(g_groups[i].group_id) == number) return i;
    }
    return -1;
}

ControllerGroup* current_group_record() {
    if (current_group < 0 || current_group >= kMaxGroups) return nullptr;
    return &g_groups[current_group];
}
