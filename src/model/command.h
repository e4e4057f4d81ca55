// What a top-level command is to the entry: its handler and what it
// returns. The entry declares the commands (src/cli/entry.cpp).
#pragma once

#include "model/snapshot.h"

enum CommandOutcome : int {
    kCommandFailed = 0,
    kCommandDone = 1,
    // The run answered for every selected group, a success or a failure: a
    // command declared to run once in all is not run on the groups after
    // it, which count as it did.
    kCoveredAllGroups = 2,
    kFailedAllGroups = 3,
};

// Whether an outcome counts as a success.
constexpr bool command_succeeded(int outcome) {
    return outcome != kCommandFailed && outcome != kFailedAllGroups;
}

// A command handler: the snapshot to read the group's configuration into,
// count and first argument slot; returns a CommandOutcome (nonzero = success).
using CommandHandler = int (*)(ConfigSnapshot* snapshot, int count, char** arguments);
