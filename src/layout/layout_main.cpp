/*
 * qzlayout's entry point: it parses the arguments, binds the management library, selects the group
 * and then dispatches to show, plan or apply. show reads the group into g_snapshot, writes it as
 * layout text and prints that text only if it reads back as a layout. plan and apply share
 * make_plan, which reads the file and the group, makes the plan and works out the expected layout.
 * apply then asks for confirmation, runs the steps up to the first failure, may wait for
 * transformations and reads the group again for the "after" layout. With --json a report goes to
 * stdout in place of step lines, and errors go to stderr.
 */
#include "layout/layout_main.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "layout/layout_apply.h"
#include "layout/layout_current.h"
#include "layout/layout_options.h"
#include "layout/layout_plan.h"
#include "layout/layout_reader.h"
#include "layout/layout_results.h"
#include "layout/layout_source.h"
#include "layout/layout_wait.h"
#include "model/config_parser.h"
#include "model/group_context.h"
#include "text/console.h"
#include "platform/kx_api.h"
#include "platform/system_array.h"
#include "platform/terminal.h"
#include "qz_stdout_check.h"
#include "report/version_report.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
// kExitSteps is returned only by plan, to tell a caller that the group does not yet match.
constexpr int kExitSteps = 2;  // plan: there is something to do
constexpr int kExitUsage = 64;

void report_error(const std::string& text) { fprintf(stderr, "qzlayout: %s\n", text.c_str()); }

// Binds the library and selects the group; false after saying why not.
bool open_group(const LayoutRequest& request) {
    // The library writes its reason into `text`; trailing newlines are cut so report_error prints
    // one line.
    char text[512] = {};
    if (!bind_management_library(text, sizeof text)) {
        std::string line = text;
        while (!line.empty() && line.back() == '\n') line.pop_back();
        report_error(line);
        return false;
    }
    if (read_controller_groups() != kKxSuccess || g_group_count == 0) {
        report_error("no controller group found");
        return false;
    }
    // Group 0 means the first group, index 0. Any other number goes through group_index, and a
    // negative index means it is absent.
    current_group = request.group == 0 ? 0 : group_index(request.group);
    if (current_group < 0) {
        report_error("controller group " + std::to_string(request.group) + " is not present");
        return false;
    }
    return true;
}

int group_number() { return static_cast<int>(current_group_record()->group_id); }

// The group's layout now; false after saying why not.
bool read_current(CurrentLayout* layout) {
    // g_snapshot is cleared before each fetch, and the fetch returns 1 on success. run_layout_step
    // rereads the same global.
    memset(&g_snapshot, 0, sizeof g_snapshot);
    if (fetch_config_snapshot(current_group_record(), &g_snapshot) != 1) {
        report_error("controller group " + std::to_string(group_number()) + ": could not read the configuration");
        return false;
    }
    *layout = current_layout(g_snapshot, system_arrays());
    return true;
}

DeclaredLayout shown_layout(const CurrentLayout& current, bool notes) {
    std::vector<std::string> left_out;
    // Notes about left-out arrays go to stderr only when asked, so plan and apply stay quiet about
    // them.
    DeclaredLayout spec = declared_layout(current, &left_out);
    if (notes)
        for (const std::string& line : left_out) report_error("note: " + line + "; it is left out");
    return spec;
}

// What show writes must read back as a layout: a group whose disks hold
// two roles at once (a global spare that is also a member) can't be
// declared, and show says why instead.
int show(const LayoutRequest&) {
    CurrentLayout current;
    if (!read_current(&current)) return kExitFailure;
    const std::string text = layout_text(shown_layout(current, true));
    DeclaredLayout again;
    LayoutError error;
    // Reading the text back catches layouts that can't be declared; then nothing is printed and
    // the exit is 1.
    if (!read_layout_text(text, &again, &error)) {
        report_error("the group's layout can't be declared: " + error.message);
        return kExitFailure;
    }
    // qz_note_stdout records whether the write worked, and qz_finish_stdout in qzlayout_main uses
    // that for the exit.
    qz_note_stdout(fputs(text.c_str(), stdout) >= 0);
    return kExitOk;
}

std::string where(const char* file, const LayoutError& e) {
    // Gives "file:line:column: message", such as "a.json:3:7: ...". A null or "-" file shows as
    // <stdin>, and the place is left out when its line is 0.
    std::string text = std::string(file == nullptr || strcmp(file, "-") == 0 ? "<stdin>" : file) + ":";
    if (e.place.line > 0) text += std::to_string(e.place.line) + ":" + std::to_string(e.place.column) + ":";
    return text + " " + e.message;
}

// The file read and checked; false with its error in `error`.
bool read_spec(const LayoutRequest& request, DeclaredLayout* spec, LayoutError* error) {
    // A source error keeps its reason with no place. A parse error has its message rewritten to
    // carry the file and place.
    std::string text, why;
    if (!read_layout_source(request.file, &text, &why)) {
        *error = {why, {}};
        return false;
    }
    if (read_layout_text(text, spec, error)) return true;
    error->message = where(request.file, *error);
    return false;
}

void print_problems(const LayoutRequest& request, const std::vector<LayoutError>& problems) {
    for (const LayoutError& e : problems) report_error(where(request.file, e));
}

// report holds pointers to plan, before and after in the same Planned, so a Planned must not be
// copied or moved once make_plan has set them.
struct Planned {
    DeclaredLayout spec;
    CurrentLayout current;
    DeclaredLayout before;
    DeclaredLayout after;
    LayoutPlan plan;
    LayoutReport report;
};

// The names of arrays holding the running system, passed to expected_layout.
std::vector<std::string> system_names(const CurrentLayout& current) {
    std::vector<std::string> names;
    for (const CurrentArray& a : current.arrays)
        if (a.system) names.push_back(a.name);
    return names;
}

// Reads the file and the group and makes the plan; false when the file or
// the group could not be read (the report then says why).
bool make_plan(const LayoutRequest& request, const char* command, Planned* p) {
    p->report.command = command;
    p->report.group = group_number();
    LayoutError error;
    if (!read_spec(request, &p->spec, &error)) {
        p->report.errors.push_back(error);
        if (!request.json) report_error(error.message);
        return false;
    }
    // read_current reports its own failure on stderr; the report gets no error entry for it.
    if (!read_current(&p->current)) return false;
    p->before = shown_layout(p->current, false);
    p->plan = plan_layout(p->spec, p->current);
    p->after = expected_layout(p->before, p->spec, system_names(p->current));
    p->report.plan = &p->plan;
    p->report.before = &p->before;
    p->report.after = &p->after;
    if (!request.json) print_problems(request, p->plan.problems);
    return true;
}

int write_report(const LayoutReport& report) {
    qz_note_stdout(fputs(report_json(report).c_str(), stdout) >= 0);
    return kExitOk;
}

// With --json the report is written even when reading failed. Step lines are printed only without
// --json and with no problems.
int plan(const LayoutRequest& request) {
    Planned p;
    const bool read = make_plan(request, "plan", &p);
    if (request.json) write_report(p.report);
    if (!read || !p.plan.problems.empty()) return kExitFailure;
    if (!request.json)
        for (const LayoutStep& s : p.plan.steps) qz_note_stdout(printf("%s\n", s.text.c_str()) >= 0);
    return p.plan.steps.empty() ? kExitOk : kExitSteps;
}

// On a terminal the person is asked once; elsewhere only --yes will do.
bool confirmed(const LayoutRequest& request, const LayoutPlan& plan) {
    if (request.yes) return true;
    if (!terminal::input_is_terminal()) {
        report_error("standard input is no terminal to ask on; give --yes to apply without asking");
        return false;
    }
    for (const LayoutStep& s : plan.steps) printf("%s\n", s.text.c_str());
    printf("Apply these %zu steps? [y/N] ", plan.steps.size());
    fflush(stdout);
    char answer[16] = {};
    if (!console_read_line(answer, sizeof answer)) return false;
    return answer[0] == 'y' || answer[0] == 'Y';
}

// Each output line is indented four spaces. A final newline adds no empty line: "a\nb\n" prints
// two lines.
void print_result(size_t index, size_t count, const LayoutStep& step, const StepResult& result) {
    printf("[%zu/%zu] %s: %s\n", index + 1, count, step.text.c_str(), result.done ? "done" : "FAILED");
    std::string output = result.output;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        printf("    %s\n", output.substr(start, end - start).c_str());
        start = end + 1;
    }
    fflush(stdout);
}

// Runs the steps in order up to the first that fails.
bool run_steps(const LayoutRequest& request, Planned* p) {
    p->report.ran = true;
    const size_t count = p->plan.steps.size();
    for (size_t i = 0; i < count; ++i) {
        p->report.results.push_back(run_layout_step(p->plan.steps[i]));
        if (!request.json) print_result(i, count, p->plan.steps[i], p->report.results.back());
        if (!p->report.results.back().done) {
            if (!request.json) printf("stopped: %zu of %zu steps done\n", i, count);
            return false;
        }
    }
    return true;
}

// Steps and results are matched by index over results only, since results stop short of the steps
// when a step fails.
std::vector<int> transformed_arrays(const Planned& p) {
    std::vector<int> numbers;
    for (size_t i = 0; i < p.report.results.size(); ++i)
        if (p.plan.steps[i].action == StepAction::kTransform) numbers.push_back(p.report.results[i].array_number);
    return numbers;
}

// An unconfirmed apply exits 1. Waiting happens only when every step succeeded, --wait is given
// and a transform ran, and a wait status of 0 counts as success. The group is read again after any
// run; if that fails, the expected "after" layout stays in the report.
int apply(const LayoutRequest& request) {
    Planned p;
    const bool read = make_plan(request, "apply", &p);
    if (!read || !p.plan.problems.empty()) {
        if (request.json) write_report(p.report);
        return kExitFailure;
    }
    if (p.plan.steps.empty()) {
        if (request.json) return write_report(p.report);
        printf("nothing to do\n");
        return kExitOk;
    }
    if (!confirmed(request, p.plan)) {
        if (request.json) write_report(p.report);
        else printf("nothing changed\n");
        return kExitFailure;
    }
    bool ok = run_steps(request, &p);
    const std::vector<int> waited = transformed_arrays(p);
    if (ok && request.wait && !waited.empty()) {
        p.report.wait_status = wait_for_tasks(group_number(), waited, !request.json);
        ok = p.report.wait_status == 0;
    }
    CurrentLayout now;
    if (read_current(&now)) {
        p.after = shown_layout(now, false);
        p.report.after = &p.after;
    }
    if (request.json) write_report(p.report);
    return ok ? kExitOk : kExitFailure;
}

}  // namespace

// Usage errors exit 64 before the library is touched, and help and version also return before a
// group is opened. Any command that matches no branch keeps the failure code.
int qzlayout_main(int argc, const char* const* argv) {
    LayoutRequest request;
    OptionError error;
    if (!parse_layout_arguments(argc, argv, &request, &error)) {
        report_error(error.text);
        fprintf(stderr, "Try 'qzlayout --help' for more information.\n");
        return kExitUsage;
    }
    if (request.help) {
        print_layout_help(stdout);
        return qz_finish_stdout("qzlayout", kExitOk);
    }
    if (request.version) {
        printf("qzlayout %s\n", kToolVersion);
        return qz_finish_stdout("qzlayout", kExitOk);
    }
    if (!open_group(request)) return kExitFailure;
    int code = kExitFailure;
    if (request.command == LayoutCommand::kShow) code = show(request);
    if (request.command == LayoutCommand::kPlan) code = plan(request);
    if (request.command == LayoutCommand::kApply) code = apply(request);
    return qz_finish_stdout("qzlayout", code);
}
