/*
 * Turns the controller state into one monitoring plugin line: a level word, a summary and, after
 * "|", perfdata counters. health_check gives UNKNOWN when not all controllers were read. Otherwise
 * check_group runs each array and each non-core disk of every group through the rule tables. apply
 * names a subject under its first matching rule and counts every rule that matches, and Findings
 * gathers the level, messages and counters across all groups. Critical messages come before
 * warnings, and when there are none the summary gives the array and disk totals.
 */
#include "stat/health_check.h"

#include <vector>

#include "model/queries.h"
#include "stat/stat_words.h"

namespace {

// What the rules look at: one array or one disk of a group.
struct Subject {
    const GroupState* group;
    const ConfigSnapshot* s;
    // An index into arrays for the array rules and into disks for the disk rules.
    int slot;
};

// What the perfdata counts, besides arrays.
enum Counter { kNone, kDegraded, kFailedArrays, kFailedDisks, kRebuilding, kSmart, kNoSpare, kCounters };

struct Rule {
    HealthLevel level;
    Counter counter;
    bool (*matches)(const Subject&);
    const char* what;  // "array %d %s " + state, or "disk %d " + the word
};

// Only an array's first layout is examined.
const ArrayLayout& layout_of(const Subject& x) { return x.s->arrays[x.slot].layouts[0]; }
const DiskRecord& disk_of(const Subject& x) { return x.s->disks[x.slot]; }

bool array_degraded(const Subject& x) { return field_is(layout_of(x).state, "DEGRADED"); }
bool array_failed(const Subject& x) { return field_is(layout_of(x).state, "FAILED"); }
bool array_offline(const Subject& x) {
    // An array also counts as offline when any_layout_offline reports offline for its layout
    // number.
    return field_is(layout_of(x).state, "OFFLINE") || any_layout_offline(x.s, layout_of(x).number);
}
bool array_rebuilding(const Subject& x) { return field_is(layout_of(x).task_type, "REBUILD"); }
bool array_without_spare(const Subject& x) {
    const ArrayLayout& a = layout_of(x);
    return is_redundant_type(a.raid_type) && !array_has_spare(*x.s, a);
}
bool disk_failed(const Subject& x) { return field_is(disk_of(x).state, "FAILED"); }
bool disk_smart(const Subject& x) {
    // Matches either a SMART_Error state or a SMART summary of threshold exceeded for the same
    // disk slot.
    return field_is(disk_of(x).state, "SMART_Error") ||
           x.group->smart[x.slot].summary == SmartSummary::kThresholdExceeded;
}

// The rules, most severe first. An array or disk is named under its first
// matching rule only; the perfdata counts every rule that matches.
const Rule kArrayRules[] = {
    {kHealthCritical, kFailedArrays, array_failed, "FAILED"},
    {kHealthCritical, kFailedArrays, array_offline, "OFFLINE"},
    {kHealthCritical, kDegraded, array_degraded, "DEGRADED"},
    {kHealthWarning, kRebuilding, array_rebuilding, "REBUILDING"},
    {kHealthWarning, kNoSpare, array_without_spare, "without spare"},
};
const Rule kDiskRules[] = {
    {kHealthCritical, kFailedDisks, disk_failed, "FAILED"},
    {kHealthWarning, kSmart, disk_smart, "SMART threshold exceeded"},
};

// A controller's text in the plugin line: no line break, no "|" (which
// would start the perfdata), no other control character.
std::string plugin_text(std::string text) {
    for (char& c : text)
        if (c == '|' || (c >= 0 && c < 0x20) || c == 0x7f) c = '?';
    return text;
}

struct Findings {
    HealthLevel level = kHealthOk;
    std::vector<std::string> critical, warning;
    int counters[kCounters] = {};
    int arrays = 0;
    int disks = 0;
};

void apply(const Rule* rules, size_t count, const Subject& x, const std::string& prefix,
           Findings* f) {
    bool shown = false;
    for (size_t i = 0; i < count; ++i) {
        if (!rules[i].matches(x)) continue;
        ++f->counters[rules[i].counter];
        // Later rules still add to their counters. For example, a FAILED array without a spare
        // counts under both failed_arrays and no_spare but is named once, as FAILED.
        if (shown) continue;
        shown = true;
        (rules[i].level == kHealthCritical ? f->critical : f->warning)
            .push_back(plugin_text(prefix + rules[i].what));
        // The level only rises, and a higher HealthLevel is more severe, matching the order of
        // kLevelWords: OK, WARNING, CRITICAL.
        if (rules[i].level > f->level) f->level = rules[i].level;
    }
}

void check_group(const GroupState& g, bool several, Findings* f) {
    const ConfigSnapshot& s = *g.snapshot;
    // The group prefix appears only when there is more than one group, as in "group 2 array 1
    // <type> DEGRADED".
    const std::string group = several ? "group " + std::to_string(g.group_id) + " " : "";
    const Subject base{&g, &s, 0};
    // The reported counts are clamped to the table sizes before indexing.
    for (int a = 0; a < clamp_count(s.array_count, kMaxArrays); ++a) {
        Subject x = base;
        x.slot = a;
        const ArrayLayout& layout = layout_of(x);
        ++f->arrays;
        apply(kArrayRules, sizeof kArrayRules / sizeof kArrayRules[0], x,
              group + "array " + std::to_string(layout.number) + " " + field_text(layout.raid_type) + " ", f);
    }
    for (int d = 0; d < clamp_count(s.disk_count, kMaxDiskSlots); ++d) {
        // Core slots are skipped entirely: they are neither counted in the disk total nor checked.
        if (is_core_slot(s.disks[d])) continue;
        Subject x = base;
        x.slot = d;
        ++f->disks;
        apply(kDiskRules, sizeof kDiskRules / sizeof kDiskRules[0], x,
              group + "disk " + std::to_string(s.disks[d].number) + " ", f);
    }
}

std::string joined(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::string out;
    for (const auto* list : {&a, &b})
        for (const std::string& item : *list) out += (out.empty() ? "" : ", ") + item;
    return out;
}

const char* const kLevelWords[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

}  // namespace

HealthResult health_check(const StatState& state) {
    if (!state.all_read) {
        // The error text passes through plugin_text as well, so a "|" or line break cannot break
        // the plugin line.
        const std::string why = state.error.empty() ? "controllers not read" : state.error;
        return {kHealthUnknown, "QZADM UNKNOWN - " + plugin_text(why)};
    }
    Findings f;
    for (const GroupState& g : state.groups) check_group(g, state.groups.size() > 1, &f);
    std::string summary = joined(f.critical, f.warning);
    if (summary.empty())
        summary = std::to_string(f.arrays) + " arrays, " + std::to_string(f.disks) + " disks";
    // The fixed text is 75 characters, and seven ints of at most 11 characters each add 77, so 152
    // fits in 200.
    char perf[200];
    snprintf(perf, sizeof perf,
             "arrays=%d degraded=%d failed_arrays=%d failed_disks=%d rebuilding=%d smart=%d no_spare=%d",
             f.arrays, f.counters[kDegraded], f.counters[kFailedArrays], f.counters[kFailedDisks],
             f.counters[kRebuilding], f.counters[kSmart], f.counters[kNoSpare]);
    // The result reads like "QZADM CRITICAL - array 1 <type> FAILED, disk 3 SMART threshold
    // exceeded | arrays=2 ...".
    return {f.level, std::string("QZADM ") + kLevelWords[f.level] + " - " + summary + " | " + perf};
}
