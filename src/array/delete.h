// The delete command (-D): reads the group's configuration into `snapshot`;
// count and first argument behind its switch; nonzero = success.
#pragma once

#include "model/options.h"

int delete_command(ConfigSnapshot* snapshot, int count, char** arguments);
// Its switches, for the lookup and the checks of the completion.
extern const OptionTable kDeleteSwitchTable;
// Its help, which the entry prints for "-?".
void print_delete_help();
