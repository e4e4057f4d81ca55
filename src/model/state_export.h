// Follow mode keeps the monitoring textfile fresh: after a poll that took
// events it has the controllers' state written again into the directory
// that $QZADM_TEXTFILE_DIR names (qzadm-follow.service sets it), so the
// metrics need not wait for qzstat.timer. The writer is qzstat's; since a
// command never includes another, the program that has both commands
// installs it at its start (cli/state_export.h).
#pragma once

#include <string>

// Reads every controller group afresh and writes its metrics into
// `directory`; false with the reason.
using StateExportWriter = bool (*)(const char* directory, std::string* error);

void install_state_export(StateExportWriter writer);

// The directory to write into: null when the variable is unset or empty,
// or no writer is installed.
const char* state_export_directory();

// Writes the state into state_export_directory(); false with the reason
// (also when there is none).
bool export_state(std::string* error);
