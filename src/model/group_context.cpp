#include "model/group_context.h"

#include <cstdio>
#include <cstring>

#include "platform/kx_api.h"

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

namespace {

constexpr int kGroupTableBytes = static_cast<int>(sizeof g_groups);  // 288

// A record as the library's default constructor leaves it: both texts
// copied (bounded, cut to the field), an empty machine cleared to zeros,
// the id taken from the core name behind "Core" (0 for an empty name).
void set_default_group(ControllerGroup* g, const char* machine, const char* core_name) {
    memset(g, 0, sizeof *g);
    if (machine[0] != '\0') snprintf(g->machine, sizeof g->machine, "%s", machine);
    snprintf(g->core_name, sizeof g->core_name, "%s", core_name);
    g->group_id =
        g->core_name[0] != '\0' ? static_cast<uint32_t>(kx::KX_GetTokenNumber(g->core_name, "Core"))
                                : 0;
}

}  // namespace

int read_controller_groups() {
    for (ControllerGroup& g : g_groups) set_default_group(&g, ".", "Core1");
    g_group_count = 0;
    int instances = kx::KX_APIGetCoreInstances(g_groups, kGroupTableBytes, &g_group_count, 0, 0);
    // The library is given the table's size; a count it reports beyond the
    // table (or below zero) is cut to the table, so that nothing reads past
    // the 8 records.
    if (g_group_count > kMaxGroups) g_group_count = kMaxGroups;
    if (g_group_count < 0) g_group_count = 0;
    return instances;
}
