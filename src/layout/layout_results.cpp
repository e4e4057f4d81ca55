/*
 * Works out the layout a group should have once a declared spec is applied, and writes the result
 * of plan or apply as one indented JSON document. expected_layout starts from a copy of the
 * current layout, removes, merges or appends each declared array in file order, then prunes.
 * report_json adds the reader's errors and the plan's problems to one error list. It writes one
 * entry per plan step; for apply it also gives each step's outcome, command and output. The before
 * and after layouts are parsed back from layout_text, so they have the same shape as a layout
 * file. ordered_json keeps keys in the order they are set.
 */
#include "layout/layout_results.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// Returns a pointer into layout->arrays, or nullptr. Any erase or push_back on that vector makes
// the pointer invalid.
DeclaredArray* find_array(DeclaredLayout* layout, const std::string& name) {
    for (DeclaredArray& a : layout->arrays)
        if (a.name == name) return &a;
    return nullptr;
}

// Level and disks are always replaced. Optional fields are copied only when the file gave them, so
// an unset field keeps the value the array already had. sub_member is copied only for a level
// whose row allows sub-members, and only when it is nonzero.
void merge_array(const DeclaredArray& declared, DeclaredArray* into) {
    into->level = declared.level;
    into->disks = declared.disks;
    if (level_row(declared.level).sub_members && declared.sub_member != 0) into->sub_member = declared.sub_member;
    if (declared.size_mb) into->size_mb = declared.size_mb;
    if (declared.cache) into->cache = declared.cache;
    if (declared.hidden) into->hidden = declared.hidden;
    if (declared.spares) into->spares = declared.spares;
}

// The layout is turned into text and parsed again, so the report holds exactly what layout_text
// writes.
Json layout_json(const DeclaredLayout& layout) { return Json::parse(layout_text(layout)); }

Json error_json(const LayoutError& e) {
    Json j;
    j["message"] = e.message;
    if (e.place.line > 0) {
        j["line"] = e.place.line;
        j["column"] = e.place.column;
    }
    return j;
}

// Steps after the last result were not reached, for example because the run stopped early, and so
// read "not run".
const char* outcome_word(const LayoutReport& r, size_t index) {
    if (!r.ran || index >= r.results.size()) return "not run";
    return r.results[index].done ? "done" : "failed";
}

// An empty array name and a negative disk both mean "none" and are written as JSON null. outcome,
// command and output are added only for apply.
Json step_json(const LayoutReport& r, size_t index) {
    const LayoutStep& s = r.plan->steps[index];
    Json j;
    j["action"] = action_word(s.action);
    j["array"] = s.array.empty() ? Json() : Json(s.array);
    j["disk"] = s.disk >= 0 ? Json(s.disk) : Json();
    j["text"] = s.text;
    if (std::string(r.command) == "apply") {
        j["outcome"] = outcome_word(r, index);
        if (index < r.results.size()) {
            j["command"] = r.results[index].command;
            j["output"] = r.results[index].output;
        }
    }
    return j;
}

}  // namespace

// Example: before holds A and B, the spec declares A absent and a new array C, prune is on, and
// kept is {B}. A is erased, C is appended with cache "rw", and B survives the prune only because
// kept names it.
DeclaredLayout expected_layout(const DeclaredLayout& before, const DeclaredLayout& spec, const std::vector<std::string>& kept) {
    DeclaredLayout after = before;
    for (const DeclaredArray& a : spec.arrays) {
        DeclaredArray* there = find_array(&after, a.name);
        // An absent array that is not there, and a present array that is, both skip the append
        // below.
        if (a.absent || there != nullptr) {
            if (a.absent && there != nullptr)
                after.arrays.erase(after.arrays.begin() + (there - after.arrays.data()));
            else if (there != nullptr)
                merge_array(a, there);
            continue;
        }
        // A new array gets cache "rw" unless the file gave one. Arrays that already exist keep
        // their own cache.
        DeclaredArray created = a;
        if (!created.cache) created.cache = "rw";
        after.arrays.push_back(created);
    }
    if (spec.prune) {
        // Arrays declared absent are already gone. This removes only arrays the spec does not name
        // at all and kept does not list.
        std::erase_if(after.arrays, [&](const DeclaredArray& a) {
            const bool declared = std::any_of(spec.arrays.begin(), spec.arrays.end(),
                                              [&](const DeclaredArray& d) { return d.name == a.name; });
            return !declared && std::find(kept.begin(), kept.end(), a.name) == kept.end();
        });
    }
    // Global spares are replaced as a whole list, and only when the file gives them.
    if (spec.global_spares) after.global_spares = spec.global_spares;
    return after;
}

std::string report_json(const LayoutReport& r) {
    Json j;
    j["command"] = r.command;
    j["group"] = r.group;
    // Valid means no reader errors, a plan exists, and the plan found no problems.
    const bool valid = r.errors.empty() && r.plan != nullptr && r.plan->problems.empty();
    j["valid"] = valid;
    Json errors = Json::array();
    for (const LayoutError& e : r.errors) errors.push_back(error_json(e));
    if (r.plan != nullptr)
        for (const LayoutError& e : r.plan->problems) errors.push_back(error_json(e));
    j["errors"] = errors;
    Json steps = Json::array();
    if (r.plan != nullptr)
        for (size_t i = 0; i < r.plan->steps.size(); ++i) steps.push_back(step_json(r, i));
    j["steps"] = steps;
    // For plan, "changed" means there is at least one step. For apply, it means at least one step
    // was done.
    bool changed = r.plan != nullptr && !r.plan->steps.empty();
    if (std::string(r.command) == "apply")
        changed = std::any_of(r.results.begin(), r.results.end(), [](const StepResult& s) { return s.done; });
    j["changed"] = changed;
    if (std::string(r.command) == "apply") {
        const bool failed = std::any_of(r.results.begin(), r.results.end(), [](const StepResult& s) { return !s.done; });
        // Apply fails when the input was not valid, any step failed, or --wait exited with a
        // nonzero code. A wait_status of -1, meaning no wait, is left out of the report.
        j["failed"] = !valid || failed || (r.wait_status > 0);
        if (r.wait_status >= 0) j["wait_status"] = r.wait_status;
    }
    if (r.before != nullptr) j["before"] = layout_json(*r.before);
    if (r.after != nullptr) j["after"] = layout_json(*r.after);
    return j.dump(2) + "\n";
}
