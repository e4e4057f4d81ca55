// What plan and apply report: the layout expected after a plan, and the
// results as one JSON document for programs (schema in
// docs/qzlayout-result.schema.json).
#pragma once

#include <string>
#include <vector>

#include "layout/layout_apply.h"
#include "layout/layout_plan.h"

// The layout the group has once `spec` is applied to `before` (a layout
// as show declares it): the file's arrays and fields in place of the ones
// there are, absent and (with prune) undeclared arrays gone, except those
// `kept` names (the system array).
DeclaredLayout expected_layout(const DeclaredLayout& before, const DeclaredLayout& spec, const std::vector<std::string>& kept);

struct LayoutReport {
    const char* command;  // "plan" or "apply"
    int group = 0;
    std::vector<LayoutError> errors;
    const LayoutPlan* plan = nullptr;
    std::vector<StepResult> results;  // apply: one per step run
    bool ran = false;                 // apply: the steps were run
    const DeclaredLayout* before = nullptr;
    const DeclaredLayout* after = nullptr;
    int wait_status = -1;  // --wait's exit code; -1 when it didn't wait
};

std::string report_json(const LayoutReport& report);
