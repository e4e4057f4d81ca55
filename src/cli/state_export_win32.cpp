/*
 * The same hook, installing no state export.
 */
#include "cli/state_export.h"

void install_command_exports() {}
