// What a top-level command is to the entry: its handler and what it
// returns. The entry declares the commands (src/cli/entry.cpp).
#pragma once

#include "model/snapshot.h"

enum CommandOutcome : int {
    kCommandFailed = 0,
    kCommandDone = 1,
    // The run watched every selected group: a command declared to run once
    // in all is not run on the groups after it.
    kCoveredAllGroups = 2,
};

// A command handler: the snapshot to read the group's configuration into,
// count and first argument slot; returns a CommandOutcome (nonzero = success).
using CommandHandler = int (*)(ConfigSnapshot* snapshot, int count, char** arguments);
