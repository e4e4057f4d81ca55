// The create command (-C): reads the group's configuration into `snapshot`;
// count and first argument behind its switch; nonzero = success.
#pragma once

#include "model/options.h"

int create_command(ConfigSnapshot* snapshot, int count, char** arguments);
// Its switches, as the lookup reads them.
extern const OptionTable kCreateSwitchTable;
// Its help, which the entry prints for "-?".
void print_create_help();
