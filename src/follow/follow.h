// The follow command (-F): count and first argument behind its switch;
// nonzero = success. Follow reads the events, not the configuration, so it
// leaves the snapshot alone.
#pragma once

#include "model/snapshot.h"

int follow_command(ConfigSnapshot* snapshot, int count, char** arguments);
