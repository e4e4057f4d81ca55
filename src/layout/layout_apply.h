// Running a plan's steps: each step is a qzadm command line (create,
// transform and delete, the manage operations for spares, cache and
// visibility), run through qzadm's own command code on the current group
// against a fresh reading of its configuration. What the command prints is
// the step's outcome text.
#pragma once

#include <string>
#include <vector>

#include "layout/layout_plan.h"

struct StepResult {
    std::string command;  // the step as a qzadm command line
    bool done = false;
    std::string output;   // what qzadm's command printed
    int array_number = 0; // the array the step worked on, 0 for none
};

// Runs one step; the array is looked up by its name (a new array has a
// number only once created).
StepResult run_layout_step(const LayoutStep& step);
