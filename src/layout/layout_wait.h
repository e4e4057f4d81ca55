// apply --wait: waits for the tasks that the applied steps started (the
// transformations) as `qzstat --wait --array N` does, showing the progress
// line by line when `progress`. Returns qzstat --wait's exit code.
#pragma once

#include <vector>

int wait_for_tasks(int group, const std::vector<int>& arrays, bool progress);
