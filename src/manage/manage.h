// The manage command (-M): reads the group's configuration into `snapshot`;
// element 0 of the arguments is "-M" itself; nonzero = success.
#pragma once

#include "model/snapshot.h"

int manage_command(ConfigSnapshot* snapshot, int count, char** arguments);
// Its help, which the entry prints for "-?".
void print_manage_help();
// True when an argument is -q or -qa: the command then only reads, or stops
// at a usage error. A value that spells one (a name "-qa") also counts; the
// command ends the command view when it finds otherwise.
bool manage_asks_query(int count, char** arguments);
