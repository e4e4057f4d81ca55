// The split command (-S): reads the group's configuration into `snapshot`;
// count and first argument behind its switch; nonzero = success.
#pragma once

#include "model/options.h"

int split_command(ConfigSnapshot* snapshot, int count, char** arguments);
// Its switches, as the lookup reads them.
extern const OptionTable kSplitSwitchTable;
// Its help, which the entry prints for "-?".
void print_split_help();
