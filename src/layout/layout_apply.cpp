/*
 * Turns one plan step into a qzadm command (handler, switch word and argument words) and runs it
 * in process against the shared g_snapshot, keeping what it prints. run_layout_step first reads
 * the current group's configuration again, finds the array by name or takes the step's number,
 * builds the command through command_of, and records the command line, the success and the printed
 * text. Printed text is caught by pointing qz_out at a temporary file for the duration of the
 * call. After a create succeeds, the configuration is read once more so the result can carry the
 * new array's number.
 */
#include "layout/layout_apply.h"

#include <cstdio>
#include <cstring>

#include "array/create.h"
#include "array/delete.h"
#include "array/transform.h"
#include "manage/manage.h"
#include "model/command.h"
#include "model/config_parser.h"
#include "model/group_context.h"
#include "model/queries.h"
#include "text/console.h"

namespace {

// One command ready to run; when manage is set, run_captured passes the switch word itself as the
// first argument, ahead of args.
struct StepCommand {
    CommandHandler handler = nullptr;
    const char* word = "";          // qzadm's command switch
    std::vector<std::string> args;  // behind it
    bool manage = false;            // the manage command also sees its switch
};

// Controller fields may fill their room with no terminator, so strnlen stops at `room` bytes.
std::string field_string(const char* field, size_t room) { return std::string(field, strnlen(field, room)); }

// The number of the array named `name` now, 0 when there is none.
int array_number_named(const std::string& name) {
    // Only each array's first layout is compared. The first match wins, so with two arrays of one
    // name the earlier one is used.
    const int arrays = clamp_count(g_snapshot.array_count, kMaxArrays);
    for (int a = 0; a < arrays; ++a) {
        const ArrayLayout& layout = g_snapshot.arrays[a].layouts[0];
        if (field_string(layout.display_name, sizeof layout.display_name) == name) return layout.number;
    }
    return 0;
}

void add_disks(std::vector<std::string>* args, const std::vector<int>& disks) {
    for (int d : disks) args->push_back(std::to_string(d));
}

// Builds the level switch and the disks, then -sub and -s only when given; raid5 on disks 1 2 3
// with 1000 MB gives "-r5 -d 1 2 3 -s 1000".
void add_shape(std::vector<std::string>* args, const DeclaredArray& a) {
    args->push_back(level_row(a.level).level_switch);
    args->push_back("-d");
    add_disks(args, a.disks);
    if (a.sub_member != 0) {
        args->push_back("-sub");
        args->push_back(std::to_string(a.sub_member));
    }
    if (a.size_mb) {
        args->push_back("-s");
        args->push_back(std::to_string(*a.size_mb));
    }
}

// The shape, then the name, then -ca and -sp only when the declaration sets them; an empty spares
// list adds no -sp.
StepCommand create_command_of(const LayoutStep& step) {
    StepCommand c{create_command, "-C", {}, false};
    add_shape(&c.args, step.target);
    c.args.insert(c.args.end(), {"-n", step.target.name});
    if (step.target.cache) c.args.insert(c.args.end(), {"-ca", *step.target.cache});
    if (step.target.spares && !step.target.spares->empty()) {
        c.args.push_back("-sp");
        add_disks(&c.args, *step.target.spares);
    }
    return c;
}

// The operation comes first and its value right behind it; -a is added only for a nonzero number
// and -d only for a disk of 0 or more, so manage_of("-as", 3, 5) gives "-as -a 3 -d 5". Global
// spare steps pass 0 to leave out -a, and array steps pass -1 to leave out -d.
StepCommand manage_of(const char* operation, int number, int disk, const char* value = nullptr) {
    StepCommand c{manage_command, "-M", {operation}, true};
    if (value != nullptr) c.args.push_back(value);
    if (number != 0) c.args.insert(c.args.end(), {"-a", std::to_string(number)});
    if (disk >= 0) c.args.insert(c.args.end(), {"-d", std::to_string(disk)});
    return c;
}

// A cache step reads target.cache without a check, so the plan must set it on such steps. The
// final return, with a null handler, is reached only for a value outside StepAction.
StepCommand command_of(const LayoutStep& step, int number) {
    switch (step.action) {
        case StepAction::kDelete: return {delete_command, "-D", {"-a", std::to_string(number), "-na"}, false};
        case StepAction::kTransform: {
            StepCommand c{transform_command, "-T", {"-a", std::to_string(number)}, false};
            add_shape(&c.args, step.target);
            return c;
        }
        case StepAction::kCreate: return create_command_of(step);
        case StepAction::kCache: return manage_of("-ca", number, -1, step.target.cache->c_str());
        case StepAction::kHide: return manage_of("-h", number, -1);
        case StepAction::kUnhide: return manage_of("-uh", number, -1);
        case StepAction::kAddSpare: return manage_of("-as", number, step.disk);
        case StepAction::kRemoveSpare: return manage_of("-rs", number, step.disk);
        case StepAction::kAddGlobalSpare: return manage_of("-ags", 0, step.disk);
        case StepAction::kRemoveGlobalSpare: return manage_of("-rgs", 0, step.disk);
    }
    return {};
}

// For display only: a word holding a space is shown in double quotes (-n "my array"), while the
// handler gets the words unquoted.
std::string command_line(const StepCommand& c) {
    std::string line = std::string("qzadm ") + c.word;
    for (const std::string& a : c.args) line += " " + (a.find(' ') == std::string::npos ? a : "\"" + a + "\"");
    return line;
}

// Runs the command with what it prints kept aside.
bool run_captured(const StepCommand& c, std::string* output) {
    // The char pointers point into `words`, so `words` must stay alive and unchanged until the
    // handler returns.
    std::vector<std::string> words;
    if (c.manage) words.push_back(c.word);
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    // When tmpfile fails, the command prints where qz_out already went and `output` stays empty.
    FILE* kept = tmpfile();
    FILE* before = qz_out;
    if (kept != nullptr) qz_out = kept;
    const int outcome = c.handler(&g_snapshot, static_cast<int>(words.size()), args.data());
    // qz_out is restored before reading back, so later printing goes to its usual place.
    qz_out = before;
    if (kept != nullptr) {
        // The file must be flushed and rewound before it is read from its start.
        fflush(kept);
        rewind(kept);
        char block[512];
        size_t got;
        while ((got = fread(block, 1, sizeof block, kept)) > 0) output->append(block, got);
        fclose(kept);
    }
    return command_succeeded(outcome);
}

}  // namespace

StepResult run_layout_step(const LayoutStep& step) {
    StepResult result;
    // Read again before every step, since earlier steps have changed the configuration.
    read_config_snapshot(current_group_record(), &g_snapshot);
    // A step with an array name is looked up by that name; otherwise the step's own number is
    // used.
    int number = step.array.empty() ? step.array_number : array_number_named(step.array);
    // Create and the global spare operations name no existing array. Any other step whose array is
    // missing stops here without running, with done false and an empty command.
    const bool needs_array = step.action != StepAction::kCreate && step.action != StepAction::kAddGlobalSpare &&
                             step.action != StepAction::kRemoveGlobalSpare;
    if (needs_array && number == 0) {
        result.output = "array " + step.array + " not found\n";
        return result;
    }
    const StepCommand command = command_of(step, number);
    result.command = command_line(command);
    result.done = run_captured(command, &result.output);
    // The create command does not report the new number, so it is found by name in a new reading.
    if (step.action == StepAction::kCreate && result.done) {
        read_config_snapshot(current_group_record(), &g_snapshot);
        number = array_number_named(step.array);
    }
    // Global spare steps report 0. A failed create keeps the number found before it ran.
    result.array_number = needs_array || step.action == StepAction::kCreate ? number : 0;
    return result;
}
