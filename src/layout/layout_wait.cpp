/*
 * Runs the same wait as qzstat --wait for a single group, limited to the given arrays.
 */
#include "layout/layout_wait.h"

#include "model/group_context.h"
#include "stat/stat_state.h"
#include "stat/watch_loop.h"

// The array filter, and verbose when asked, are marked as given. The first state is read before
// the wait loop starts.
int wait_for_tasks(int group, const std::vector<int>& arrays, bool progress) {
    StatRequest request;
    request.format = StatFormat::kWait;
    request.groups[0] = group;
    request.group_count = 1;
    request.watch.arrays = arrays;
    request.watch.verbose = progress;
    request.watch.given = kWatchGivenArray | (progress ? kWatchGivenVerbose : 0u);
    const int kept = current_group;
    StatState first;
    read_stat_state(request, &first);
    const int code = run_wait(request, first);
    current_group = kept;  // the reading leaves no group selected
    return code;
}
