// The metrics as a file for node_exporter's textfile collector:
// DIR/qzadm.prom, replaced atomically, written whatever was read
// (qzadm_up tells).
#pragma once

#include <string>

#include "stat/stat_state.h"

bool write_stat_textfile(const char* directory, const StatState& state, std::string* error);

// Reads every group afresh and writes the file: follow mode's refresh
// after events (model/state_export.h).
bool export_stat_textfile(const char* directory, std::string* error);
