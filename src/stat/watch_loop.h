// --watch and --wait: read the state again every interval, estimate each
// task's rate, and show it (a live frame on a terminal, a line per change
// elsewhere) or judge the wait (watch_wait.h).
#pragma once

#include "stat/stat_options.h"
#include "stat/stat_state.h"

// Both take the first reading that qzstat made and return the exit code.
// --watch runs until it is interrupted.
int run_watch(const StatRequest& request, const StatState& first);
int run_wait(const StatRequest& request, const StatState& first);
