/*
 * Installs export_stat_textfile through install_state_export.
 */
#include "cli/state_export.h"

#include "model/state_export.h"
#include "stat/textfile.h"

void install_command_exports() { install_state_export(export_stat_textfile); }
