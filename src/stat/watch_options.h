// The options of --watch and --wait, as handlers for qzstat's option
// table, and the check of what goes together.
#pragma once

#include "stat/stat_options.h"

bool set_watch(StatRequest* request, const char* value);
bool set_wait(StatRequest* request, const char* value);
bool set_interval(StatRequest* request, const char* seconds);
bool set_timeout(StatRequest* request, const char* seconds);
bool add_array(StatRequest* request, const char* number);
bool set_verbose(StatRequest* request, const char* value);
bool set_color(StatRequest* request, const char* when);

// False with one line in `error` when an option of the watch is given
// without --watch or --wait, or --timeout without --wait.
bool check_watch_options(const StatRequest& request, OptionError* error);
