/*
 * Parses qzlayout's command line: the switches come from kLayoutSwitches through
 * parse_long_options, and the words left over are operands. The first operand picks the command
 * from kCommandRows; plan and apply need exactly one file operand after it, show none. Then
 * cross-checks refuse --yes and --wait outside apply, and --json with show. Help and version skip
 * every operand check.
 */
#include "layout/layout_options.h"

#include <array>
#include <cstring>
#include <vector>

#include "model/options.h"

namespace {

enum LayoutOptionCode { kLayoutGroup, kLayoutJson, kLayoutYes, kLayoutWait, kLayoutHelp, kLayoutVersion };

int take_group(LayoutRequest& r, const SwitchArgs& a) {
    int number = 0;
    // The value must pass is_number_string, be non-empty and convert with read_int; otherwise
    // kStop ends parsing. An explicit 0 also selects the first group.
    if (!is_number_string(a.value(), 9) || a.value()[0] == '\0' || !read_int(a.value(), &number)) return kStop;
    r.group = number;
    return 1;
}

// Each row gives short and long switch, code, help text, setter and, for -cg, the value's name.
// --wait has no short form.
constexpr std::array kLayoutSwitches = std::to_array<LayoutSwitch>({
    {{"-cg", "--group", kLayoutGroup, "work on controller group N (default: the first)"}, take_group, "N"},
    {{"-j", "--json", kLayoutJson, "plan, apply: write the steps and outcomes as JSON"},
     set_switch<&LayoutRequest::json, true>},
    {{"-y", "--yes", kLayoutYes, "apply: don't ask before changing anything"}, set_switch<&LayoutRequest::yes, true>},
    {{nullptr, "--wait", kLayoutWait, "apply: wait for the transformations started, showing progress"},
     set_switch<&LayoutRequest::wait, true>},
    {{"-h", "--help", kLayoutHelp, "print this help and exit"}, set_switch<&LayoutRequest::help, true>},
    {{"-V", "--version", kLayoutVersion, "print the version and exit"}, set_switch<&LayoutRequest::version, true>},
});

struct CommandRow {
    const char* word;
    LayoutCommand command;
    bool takes_file;
};

// takes_file decides how many operands a command accepts: 2 for plan and apply, 1 for show.
constexpr CommandRow kCommandRows[] = {
    {"show", LayoutCommand::kShow, false},
    {"plan", LayoutCommand::kPlan, true},
    {"apply", LayoutCommand::kApply, true},
};

// Commands match exactly and case-sensitively. "plan" alone fails as needing a file, and "plan
// a.json b.json" fails on 'b.json'.
bool take_operands(const std::vector<const char*>& operands, LayoutRequest* r, OptionError* error) {
    if (operands.empty()) {
        snprintf(error->text, sizeof error->text, "missing command: show, plan or apply");
        return false;
    }
    const CommandRow* row = nullptr;
    for (const CommandRow& c : kCommandRows)
        if (strcmp(c.word, operands[0]) == 0) row = &c;
    if (row == nullptr) {
        snprintf(error->text, sizeof error->text, "unknown command '%s'", operands[0]);
        return false;
    }
    r->command = row->command;
    const size_t wanted = row->takes_file ? 2 : 1;
    if (operands.size() < wanted) {
        snprintf(error->text, sizeof error->text, "%s needs a layout file ('-' for standard input)", row->word);
        return false;
    }
    if (operands.size() > wanted) {
        snprintf(error->text, sizeof error->text, "unexpected argument '%s'", operands[wanted]);
        return false;
    }
    if (row->takes_file) r->file = operands[1];
    return true;
}

}  // namespace

std::span<const LayoutSwitch> layout_switches() { return kLayoutSwitches; }

bool parse_layout_arguments(int argc, const char* const* argv, LayoutRequest* request, OptionError* error) {
    std::vector<const char*> operands;
    if (!parse_long_options(layout_switches(), argc, argv, request, error, &operands)) return false;
    // Help and version return before the operands are checked, so "qzlayout --help" needs no
    // command.
    if (request->help || request->version) return true;
    if (!take_operands(operands, request, error)) return false;
    // The cross-checks run only after take_operands has set the command.
    if ((request->yes || request->wait) && request->command != LayoutCommand::kApply) {
        snprintf(error->text, sizeof error->text, "--yes and --wait are for apply");
        return false;
    }
    if (request->json && request->command == LayoutCommand::kShow) {
        snprintf(error->text, sizeof error->text, "show always writes JSON; --json is for plan and apply");
        return false;
    }
    return true;
}

void print_layout_help(FILE* out) {
    fprintf(out,
            "Usage: qzlayout [OPTION]... show\n"
            "  or:  qzlayout [OPTION]... plan FILE\n"
            "  or:  qzlayout [OPTION]... apply FILE [--yes] [--wait]\n"
            "Makes a controller group's arrays and spares match a layout file (JSON).\n"
            "\n"
            "  show    write the group's layout as a layout file\n"
            "  plan    print the steps that would make the group match FILE\n"
            "  apply   run those steps, asking first on a terminal\n"
            "FILE '-' is standard input.\n"
            "\n");
    print_long_options<LayoutRequest>(out, kLayoutSwitches, 14);
    // These statuses match the exit constants in layout_main.cpp.
    fprintf(out,
            "\n"
            "Exit status: plan 0 when there is nothing to do, 2 when there are steps;\n"
            "1 for an invalid file, an impossible layout or a failed step; 64 for a\n"
            "usage error.\n");
}
