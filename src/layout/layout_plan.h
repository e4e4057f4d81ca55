// The plan: the steps that make a controller group's layout the declared
// one, in the order they run, or the reasons why it can't be made. The
// rules are qzadm's: the level rules of create and transform, a disk in
// one role at a time, no change to the system array, no delete of an array
// the file doesn't name (unless it prunes) or of one whose task runs.
#pragma once

#include <string>
#include <vector>

#include "layout/layout_current.h"
#include "layout/layout_reader.h"
#include "layout/declared_layout.h"

// In the order the steps run: what frees disks first, then what takes them.
enum class StepAction {
    kDelete,
    kRemoveSpare,
    kRemoveGlobalSpare,
    kTransform,
    kCreate,
    kCache,
    kHide,
    kUnhide,
    kAddSpare,
    kAddGlobalSpare,
};

struct LayoutStep {
    StepAction action;
    std::string array;     // the array's name; "" for a global spare or an unnamed array
    int array_number = 0;  // the array's number when the plan was made
    int disk = -1;         // the spare's disk
    DeclaredArray target;      // create and transform: the array as declared; cache: its word
    std::string text;      // the step as one line
};

struct LayoutPlan {
    std::vector<LayoutStep> steps;
    std::vector<LayoutError> problems;  // a reason each; the plan is impossible when any
};

LayoutPlan plan_layout(const DeclaredLayout& spec, const CurrentLayout& current);

// "create", "delete", "add-spare", ... as the results name the actions.
const char* action_word(StepAction action);
