/*
 * Turns a declared layout and the controller's current one into an ordered list of steps, or into
 * the problems that forbid them. Planner::run makes its passes in a fixed order. Names are matched
 * first because every later pass finds arrays through by_name_. Deletes are planned before the
 * disk and size checks because doomed_ lets those checks treat the disks and spares of deleted
 * arrays as free. Each present declaration then gets a create, or a transform plus setting and
 * spare changes, and global spares and the array count come last; plan_layout drops every step
 * once any problem is found.
 */
#include "layout/layout_plan.h"

#include <algorithm>
#include <map>
#include <set>

#include "array/raid_levels.h"
#include "model/config_parser.h"

namespace {

// Checked only when the plan creates at least one array.
constexpr int kMaxArraysPerGroup = 8;
constexpr uint64_t kSmallestArrayMb = 50;  // below it create finds no room

std::string disk_words(const std::vector<int>& disks) {
    std::string text;
    // Joins the numbers with single spaces, e.g. {3, 4, 5} gives "3 4 5".
    for (int d : disks) text += (text.empty() ? "" : " ") + std::to_string(d);
    return text;
}

std::string shape_words(const std::string& level, const std::vector<int>& disks, int sub_member) {
    std::string text = level + " on disks " + disk_words(disks);
    // A sub_member of 0 means none was declared, and the per-set part is left out; raid10n on 1 2
    // 3 4 with 2 gives "raid10n on disks 1 2 3 4, 2 per set".
    if (sub_member != 0) text += ", " + std::to_string(sub_member) + " per set";
    return text;
}

// A rule's message as one line: qzadm's words, the command's switch in
// place of its "%s", without the newline.
std::string rule_line(const char* message, const char* command_switch) {
    std::string text = message;
    const size_t mark = text.find("%s");
    // Only the first "%s" is replaced, and trailing newlines are dropped so the message fits on
    // one problem line.
    if (mark != std::string::npos) text.replace(mark, 2, command_switch);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// How many members' worth of data a level holds.
uint64_t data_units(LayoutLevel level, uint64_t n, uint64_t sub) {
    // Counted after same_level. For example raid5 on 3 disks holds 2, and raid50 on 6 disks with 3
    // per set holds 2 sets of 2, so 4. Other levels such as volume hold n. Raid10n or raid50 with
    // no sub_member hold 0, which makes check_size find no room.
    switch (same_level(level)) {
        case LayoutLevel::kRaid0: return n;
        case LayoutLevel::kRaid1:
        case LayoutLevel::kRaid1n: return 1;
        case LayoutLevel::kRaid10: return n / 2;
        case LayoutLevel::kRaid10n: return sub > 0 ? n / sub : 0;
        case LayoutLevel::kRaid5: return n > 0 ? n - 1 : 0;
        case LayoutLevel::kRaid50: return sub > 0 ? (n / sub) * (sub - 1) : 0;
        default: return n;
    }
}

// Single-use: run() fills plan_ and returns it by value, and spec_ and now_ are references, so the
// planner must not outlive the layouts it was given.
class Planner {
public:
    Planner(const DeclaredLayout& spec, const CurrentLayout& current) : spec_(spec), now_(current) {}

    LayoutPlan run() {
        match_names();
        plan_deletes();
        check_disks();
        for (const DeclaredArray& a : spec_.arrays)
            if (!a.absent) plan_array(a);
        plan_global_spares();
        check_array_count();
        // Sorting by StepAction puts the steps in the header's run order, while the stable sort
        // keeps steps of one action in the order the passes made them; e.g. removing spare 6 from
        // DATA comes before adding 6 as a global spare.
        std::stable_sort(plan_.steps.begin(), plan_.steps.end(),
                         [](const LayoutStep& x, const LayoutStep& y) { return x.action < y.action; });
        return plan_;
    }

private:
    const DeclaredLayout& spec_;
    const CurrentLayout& now_;
    LayoutPlan plan_;
    // Current arrays by name, the first of each name; unnamed arrays are never in it, so no
    // declaration ever matches them.
    std::map<std::string, const CurrentArray*> by_name_;
    std::set<int> doomed_;  // numbers of the arrays the plan deletes
    // Creates that passed the level, spare and host-limit checks; check_array_count adds them to
    // the group's count.
    int creates_ = 0;

    void problem(const DeclaredArray* a, const std::string& text) {
        // With a declared array, the text is prefixed with its name and the problem takes the
        // array's place in the file; without one, the text stands alone with an empty place.
        plan_.problems.push_back({a ? "array \"" + a->name + "\": " + text : text, a ? a->place : LayoutPlace{}});
    }
    void step(StepAction action, const std::string& array, int number, const std::string& text, int disk = -1,
              const DeclaredArray* target = nullptr) {
        // Steps that carry no declared array get an empty DeclaredArray as their target.
        LayoutStep s{action, array, number, disk, target ? *target : DeclaredArray{}, text};
        plan_.steps.push_back(std::move(s));
    }

    const CurrentArray* match(const DeclaredArray& a) const {
        auto found = by_name_.find(a.name);
        return found == by_name_.end() ? nullptr : found->second;
    }
    bool declared(const std::string& name) const {
        for (const DeclaredArray& a : spec_.arrays)
            if (a.name == name) return true;
        return false;
    }

    void match_names() {
        // Only a name held by more than one current array gives a problem, once for each
        // declaration naming it.
        std::map<std::string, int> count;
        for (const CurrentArray& a : now_.arrays)
            if (!a.name.empty() && ++count[a.name] == 1) by_name_[a.name] = &a;
        for (const DeclaredArray& a : spec_.arrays)
            if (count[a.name] > 1) problem(&a, "the controller has several arrays of this name");
    }

    bool deletable(const CurrentArray& c, const DeclaredArray* a) {
        // A declared array's problem is already prefixed with its name, so the text says "the
        // array"; a pruned array has no declaration, so its label goes into the text.
        const std::string who = a != nullptr ? "the array" : "array " + label(c);
        if (c.system) {
            problem(a, who + " holds the running system; it is never deleted");
            return false;
        }
        if (!c.task.empty()) {
            problem(a, who + " can't be deleted while its " + c.task + " task runs");
            return false;
        }
        return true;
    }

    void delete_step(const CurrentArray& c) {
        // Recorded before any disk check runs, so from here on the deleted array's members and
        // spares count as free.
        doomed_.insert(c.number);
        const std::string label = c.name.empty() ? std::to_string(c.number) : c.name;
        step(StepAction::kDelete, c.name, c.number,
             "delete array " + label + " (" + c.raid_type + " on disks " + disk_words(c.disks) + ")");
    }

    void plan_deletes() {
        for (const DeclaredArray& a : spec_.arrays) {
            // Only absent declarations delete; an absent name with no current array, such as GONE
            // in the tests, plans nothing.
            const CurrentArray* c = a.absent ? match(a) : nullptr;
            if (c != nullptr && deletable(*c, &a)) delete_step(*c);
        }
        if (!spec_.prune) return;
        for (const CurrentArray& c : now_.arrays) {
            // Pruning spares every array the file names, absent ones included, so an absent array
            // is not deleted twice. The system array is skipped here without a problem, while an
            // unnamed array is always pruned.
            if ((!c.name.empty() && declared(c.name)) || c.system) continue;
            if (deletable(c, nullptr)) delete_step(c);
        }
    }

    bool doomed(const CurrentArray& c) const { return doomed_.count(c.number) != 0; }
    static std::string label(const CurrentArray& c) { return c.name.empty() ? std::to_string(c.number) : c.name; }

    // Whether the plan takes the dedicated spare `disk` away from `c`.
    bool spare_released(const CurrentArray& c, int disk) const {
        // A spare is released when its array is deleted, or when the file declares that array with
        // a spares list that leaves the disk out. A declaration with no spares key keeps the
        // current spares; e.g. DATA declared with "spares": [] releases disk 6.
        if (doomed(c)) return true;
        auto declared_as = std::find_if(spec_.arrays.begin(), spec_.arrays.end(),
                                        [&](const DeclaredArray& a) { return a.name == c.name && !c.name.empty(); });
        if (declared_as == spec_.arrays.end() || !declared_as->spares) return false;
        const std::vector<int>& keep = *declared_as->spares;
        return std::find(keep.begin(), keep.end(), disk) == keep.end();
    }

    // A disk the file gives a role must be there. Arrays share disks, so a
    // member may be one of other arrays too (its room is looked at with the
    // size); a spare must be free of any other role.
    void check_disk(int disk, const DeclaredArray* owner, bool global, bool spare_role) {
        const CurrentDisk* d = find_current_disk(now_, disk);
        // problem returns nothing, so these returns only end the check after reporting.
        if (d == nullptr) return problem(owner, "disk " + std::to_string(disk) + " is not present");
        if (!d->initialised) return problem(owner, "disk " + std::to_string(disk) + " is not initialised");
        for (const CurrentArray& c : now_.arrays) {
            const bool same = owner != nullptr && !c.name.empty() && c.name == owner->name;
            const bool member = std::find(c.disks.begin(), c.disks.end(), disk) != c.disks.end();
            // An array's member may become its spare once a transform has left it out.
            const bool left_out = same && std::find(owner->disks.begin(), owner->disks.end(), disk) == owner->disks.end();
            // Memberships are not compared with each other, since arrays share disks; only a disk
            // meant as a spare is refused when it is a member of an array that survives the plan.
            if (spare_role && member && !doomed(c) && !left_out)
                problem(owner, "disk " + std::to_string(disk) + " is a member of array " + label(c));
            const bool spare = std::find(c.spares.begin(), c.spares.end(), disk) != c.spares.end();
            const bool kept_here = same && owner->spares &&
                                   std::find(owner->spares->begin(), owner->spares->end(), disk) != owner->spares->end();
            // A current spare may stay where the owner's declaration keeps it, or be taken once
            // spare_released frees it; any other use of it is a problem.
            if (spare && !kept_here && !spare_released(c, disk))
                problem(owner, "disk " + std::to_string(disk) + " is a spare of array " + label(c));
        }
        // Once the file lists global spares at all, plan_global_spares removes the unlisted ones,
        // and the reader has already refused a listed one given another role.
        if (d->global_spare && !global && !spec_.global_spares)
            problem(owner, "disk " + std::to_string(disk) + " is a global spare");
    }

    void check_disks() {
        for (const DeclaredArray& a : spec_.arrays) {
            if (a.absent) continue;
            // Members are checked with spare_role false and dedicated spares with true; absent
            // arrays are skipped because they only delete.
            for (int disk : a.disks) check_disk(disk, &a, false, false);
            if (a.spares)
                for (int disk : *a.spares) check_disk(disk, &a, false, true);
        }
        if (spec_.global_spares)
            for (int disk : *spec_.global_spares) check_disk(disk, nullptr, true, true);
    }

    LevelFacts facts(const DeclaredArray& a, int spare_count) const {
        // Built from the member count, the spare count and sub_member, with the other fields left
        // at zero.
        return {static_cast<uint32_t>(a.disks.size()), spare_count, 0, 0, a.sub_member, 0};
    }

    // The room a member disk offers a new array.
    uint64_t room(int disk) const {
        // A disk absent from the controller offers 0. A member of any array that survives the plan
        // offers only its largest free area, and any other disk offers its whole size; in the test
        // fixture disk 3 of DATA offers 40000 MB and disk 6 offers 100000 MB.
        const CurrentDisk* d = find_current_disk(now_, disk);
        if (d == nullptr) return 0;
        for (const CurrentArray& c : now_.arrays)
            if (!doomed(c) && std::find(c.disks.begin(), c.disks.end(), disk) != c.disks.end())
                return d->largest_free_mb;
        return d->size_mb;
    }

    void check_size(const DeclaredArray& a) {
        uint64_t smallest = UINT64_MAX, total = 0;
        for (int disk : a.disks) {
            smallest = std::min(smallest, room(disk));
            total += room(disk);
        }
        const bool concatenation = same_level(a.level) == LayoutLevel::kVolume;
        // A volume concatenates its disks, so it holds their total room; other levels hold the
        // smallest room times data_units. E.g. raid0 on fixture disks 3 and 4 gives 40000 * 2 =
        // 80000 MB. The reader requires at least one member, so smallest never stays at
        // UINT64_MAX.
        const uint64_t most = concatenation ? total : smallest * data_units(a.level, a.disks.size(), a.sub_member);
        std::string held;  // the arrays that keep part of these disks
        for (const CurrentArray& c : now_.arrays)
            for (int disk : a.disks)
                if (!doomed(c) && std::find(c.disks.begin(), c.disks.end(), disk) != c.disks.end()) {
                    held += (held.empty() ? "; disk " : ", disk ") + std::to_string(disk) + " is a member of array " +
                            label(c);
                    // Only the first shared disk is named for each array: BIG on disks 3 and 4
                    // reports just "disk 3 is a member of array DATA".
                    break;
                }
        // A declared size must fit. With no size, the array takes what there is, which must reach
        // kSmallestArrayMb.
        if (a.size_mb && *a.size_mb > most)
            problem(&a, "the disks are too small: " + std::to_string(most) + " MB at most, " +
                            std::to_string(*a.size_mb) + " MB declared" + held);
        else if (!a.size_mb && most < kSmallestArrayMb)
            problem(&a, "the disks have too little free space (" + std::to_string(most) + " MB)" + held);
    }

    // qzadm cuts a larger size down to the host's limit, and the array
    // would never have the declared one.
    bool within_os_limit(const DeclaredArray& a) {
        if (!a.size_mb || *a.size_mb <= os_size_limit_mb) return true;
        problem(&a, "size_mb is above the operating system's limit of " + std::to_string(os_size_limit_mb) + " MB");
        return false;
    }

    void plan_create(const DeclaredArray& a) {
        const LayoutLevelRow& row = level_row(a.level);
        // A level the lookup does not know ends the create with a problem.
        const RaidLevel* level = raid_level_by_code(row.level_code);
        if (level == nullptr) return problem(&a, "a " + std::string(row.word) + " array can't be created");
        const int spares = a.spares ? static_cast<int>(a.spares->size()) : 0;
        if (spares > kSpareNameSlotCount)
            return problem(&a, "a new array takes at most " + std::to_string(kSpareNameSlotCount) + " spares");
        // The create rules are checked against the member and spare counts, and a broken rule's
        // message is reported with -C in place of its "%s".
        const char* broken = first_broken_rule(level->create_rules, level->create_rule_count, facts(a, spares));
        if (broken != nullptr) return problem(&a, rule_line(broken, "-C"));
        if (!within_os_limit(a)) return;
        // check_size may add a problem, but the create is still counted and its step written;
        // plan_layout discards the steps in that case.
        check_size(a);
        ++creates_;
        std::string text = "create array " + a.name + ": " + shape_words(row.word, a.disks, a.sub_member);
        if (a.size_mb) text += ", " + std::to_string(*a.size_mb) + " MB";
        if (a.cache) text += ", cache " + *a.cache;
        if (spares > 0) text += ", spares " + disk_words(*a.spares);
        step(StepAction::kCreate, a.name, 0, text, -1, &a);
        // Hiding is planned only for a declared hidden: true.
        if (!a.hidden || !*a.hidden) return;
        // A redundant array starts with its initialisation, and no array is
        // hidden while a task runs.
        if (level->redundant)
            return problem(&a, std::string("a new ") + row.word +
                                   " array is initialised first and can't be hidden until that ends;"
                                   " declare it hidden then");
        // kHide sorts after kCreate, so the hide runs once the array exists.
        step(StepAction::kHide, a.name, 0, "hide array " + a.name);
    }

    bool shape_differs(const DeclaredArray& a, const CurrentArray& c) const {
        // Levels are compared after same_level. A current array with no known level always
        // differs, which sends it to plan_transform to be refused.
        if (c.level == nullptr || same_level(c.level->level) != same_level(a.level)) return true;
        std::vector<int> want = a.disks, have = c.disks;
        // Disks are compared as sets, so a declared [5, 4, 3] matches current 3 4 5 and plans no
        // transform.
        std::sort(want.begin(), want.end());
        std::sort(have.begin(), have.end());
        if (want != have) return true;
        // sub_member and size_mb only count when they are declared.
        if (a.sub_member != 0 && level_row(a.level).sub_members && a.sub_member != c.per_set) return true;
        return a.size_mb && *a.size_mb != c.size_mb;
    }

    bool may_change(const DeclaredArray& a, const CurrentArray& c, const char* what) {
        if (!c.system) return true;
        problem(&a, std::string("the array holds the running system; its ") + what + " not changed");
        return false;
    }

    void plan_transform(const DeclaredArray& a, const CurrentArray& c) {
        if (!may_change(a, c, "level, disks and size are")) return;
        const LayoutLevelRow& row = level_row(a.level);
        const RaidLevel* level = raid_level_by_code(row.level_code);
        // Refusals come in order: the system array, then a legacy or unknown current level, a
        // target level the lookup does not know, a running task, a state other than NORMAL, a
        // broken transform rule, and the host limit.
        if (c.level == nullptr || c.level->level == LayoutLevel::kLegacy)
            return problem(&a, "can't transform " + c.raid_type + " type array, use create-copy command");
        if (level == nullptr) return problem(&a, "an array can't be transformed to " + std::string(row.word));
        if (!c.task.empty()) return problem(&a, "can't transform while " + c.task + " task is active");
        // A degraded array's members are what a failure and a rebuild left:
        // they are mended by a rebuild, not reshaped.
        if (c.state != "NORMAL")
            return problem(&a, "the array is " + c.state + "; its level and disks are not changed until it is NORMAL");
        const char* broken = first_broken_rule(level->transform_rules, level->transform_rule_count, facts(a, 0));
        if (broken != nullptr) return problem(&a, rule_line(broken, "-T"));
        if (!within_os_limit(a)) return;
        // The current per-set count is shown only for levels with sub members; the test expects
        // "raid5 on disks 3 4 5, 120000 MB to raid0 on disks 3 4 5". A transform gets no size
        // check.
        const std::string from = shape_words(c.level->word, c.disks, c.level->sub_members ? c.per_set : 0) +
                                 ", " + std::to_string(c.size_mb) + " MB";
        std::string to = shape_words(row.word, a.disks, a.sub_member);
        if (a.size_mb) to += ", " + std::to_string(*a.size_mb) + " MB";
        step(StepAction::kTransform, a.name, c.number, "transform array " + a.name + ": " + from + " to " + to, -1,
             &a);
    }

    // Neither the cache nor the visibility changes while a task runs.
    bool idle(const DeclaredArray& a, const CurrentArray& c, const char* what) {
        if (c.task.empty()) return true;
        problem(&a, std::string("can't ") + what + " while " + c.task + " task is active");
        return false;
    }

    void plan_settings(const DeclaredArray& a, const CurrentArray& c) {
        // may_change and idle run only when the declared cache differs, so an unchanged setting on
        // the system array or a busy array is no problem.
        if (a.cache && *a.cache != c.cache && may_change(a, c, "cache is") && idle(a, c, "set cache")) {
            // The cache step's target carries only the new cache word.
            DeclaredArray cache;
            cache.cache = a.cache;
            step(StepAction::kCache, a.name, c.number, "set cache of array " + a.name + " to " + *a.cache, -1,
                 &cache);
        }
        // Cache and visibility are checked separately, so both may add a problem.
        if (a.hidden && *a.hidden != c.hidden && may_change(a, c, "visibility is") &&
            idle(a, c, *a.hidden ? "hide the array" : "unhide the array"))
            step(*a.hidden ? StepAction::kHide : StepAction::kUnhide, a.name, c.number,
                 (*a.hidden ? "hide array " : "unhide array ") + a.name);
    }

    void plan_spares(const DeclaredArray& a, const CurrentArray& c) {
        if (!a.spares) return;
        const std::vector<int>& want = *a.spares;
        std::vector<int> removed, added;
        // removed holds current spares the declaration leaves out; added holds declared spares not
        // yet there.
        for (int d : c.spares)
            if (std::find(want.begin(), want.end(), d) == want.end()) removed.push_back(d);
        for (int d : want)
            if (std::find(c.spares.begin(), c.spares.end(), d) == c.spares.end()) added.push_back(d);
        // An unchanged spares list is no problem, even on the system array.
        if ((removed.empty() && added.empty()) || !may_change(a, c, "spares are")) return;
        if (!removed.empty() && !c.task.empty())
            return problem(&a, "can't remove spare while " + c.task + " task is active");
        for (int d : removed)
            step(StepAction::kRemoveSpare, a.name, c.number,
                 "remove spare disk " + std::to_string(d) + " from array " + a.name, d);
        if (added.empty()) return;
        if (!c.task.empty()) return problem(&a, "can't assign spare while " + c.task + " task is active");
        // Adding spares needs a known level with at least 2 members per set.
        if (c.level == nullptr || c.per_set < 2)
            return problem(&a, "can't assign spare, the array is not a redundant type");
        for (int d : added)
            step(StepAction::kAddSpare, a.name, c.number, "add spare disk " + std::to_string(d) + " to array " + a.name,
                 d);
    }

    void plan_array(const DeclaredArray& a) {
        const CurrentArray* c = match(a);
        // An unmatched declaration is created. A matched one goes through transform, settings and
        // spares, and a refused transform does not stop the other two, so their problems are
        // collected as well.
        if (c == nullptr) return plan_create(a);
        if (shape_differs(a, *c)) plan_transform(a, *c);
        plan_settings(a, *c);
        plan_spares(a, *c);
    }

    void plan_global_spares() {
        if (!spec_.global_spares) return;
        const std::vector<int>& want = *spec_.global_spares;
        // Current global spares the list leaves out are removed, so an empty list removes every
        // one, as in the test that frees disk 7.
        for (const CurrentDisk& d : now_.disks)
            if (d.global_spare && std::find(want.begin(), want.end(), d.number) == want.end())
                step(StepAction::kRemoveGlobalSpare, "", 0, "remove global spare disk " + std::to_string(d.number),
                     d.number);
        for (int disk : want) {
            // Listed disks not on the controller are skipped here, because check_disk has already
            // reported them.
            const CurrentDisk* d = find_current_disk(now_, disk);
            if (d != nullptr && !d->global_spare)
                step(StepAction::kAddGlobalSpare, "", 0, "add global spare disk " + std::to_string(disk), disk);
        }
    }

    void check_array_count() {
        // Arrays left after the plan are the current ones, minus those deleted, plus those
        // created; the fixture's 2 arrays with 7 creates give 9, above the 8 allowed.
        const int after = static_cast<int>(now_.arrays.size()) - static_cast<int>(doomed_.size()) + creates_;
        if (creates_ > 0 && after > kMaxArraysPerGroup)
            problem(nullptr, "the group would have " + std::to_string(after) + " arrays; it holds at most " +
                                 std::to_string(kMaxArraysPerGroup));
    }
};

}  // namespace

LayoutPlan plan_layout(const DeclaredLayout& spec, const CurrentLayout& current) {
    // A plan with any problem keeps no steps, so a caller is never handed part of an impossible
    // plan.
    LayoutPlan plan = Planner(spec, current).run();
    if (!plan.problems.empty()) plan.steps.clear();
    return plan;
}

const char* action_word(StepAction action) {
    static const char* const kWords[] = {"delete",  "remove-spare", "remove-global-spare", "transform",
                                         "create",  "cache",        "hide",                "unhide",
                                         "add-spare", "add-global-spare"};
    // Indexed by the enum's value, so the words must stay in StepAction's order.
    return kWords[static_cast<int>(action)];
}
