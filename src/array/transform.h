// The transform command (-T): reads the group's configuration into `snapshot`;
// count and first argument behind its switch; nonzero = success.
#pragma once

#include "model/snapshot.h"

int transform_command(ConfigSnapshot* snapshot, int count, char** arguments);
// Its help, which the entry prints for "-?".
void print_transform_help();
