// The follow command (-F): count and first argument behind its switch.
// Follow reads the events, not the configuration, so it leaves the snapshot
// alone. It returns kCommandFailed, kCommandDone, kCoveredAllGroups once
// its poll loop has come back (which only a test's poll limit makes it do:
// the loop watched every group), or kFailedAllGroups when another process
// follows a selected group.
#pragma once

#include "model/command.h"

int follow_command(ConfigSnapshot* snapshot, int count, char** arguments);
void print_follow_help();
