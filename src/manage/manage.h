// The manage command (-M): reads the group's configuration into `snapshot`;
// element 0 of the arguments is "-M" itself; nonzero = success.
#pragma once

#include "model/snapshot.h"

int manage_command(ConfigSnapshot* snapshot, int count, char** arguments);
// Its help, which the entry prints for "-?".
void print_manage_help();
