// The options of --watch and --wait, as handlers for qzstat's option
// table, and the check of what goes together.
#pragma once

#include "stat/stat_options.h"

int take_interval(StatRequest& request, const SwitchArgs& seconds);
int take_timeout(StatRequest& request, const SwitchArgs& seconds);
int add_array(StatRequest& request, const SwitchArgs& number);
int take_verbose(StatRequest& request, const SwitchArgs& a);
int take_color(StatRequest& request, const SwitchArgs& when);

// False with one line in `error` when an option of the watch is given
// without --watch or --wait, or --timeout without --wait.
bool check_watch_options(const StatRequest& request, OptionError* error);
