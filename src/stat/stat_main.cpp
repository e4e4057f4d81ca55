#include "stat/stat_main.h"

#include <cstdio>
#include <string>

#include "report/version_report.h"
#include "stat/json_output.h"
#include "stat/stat_options.h"
#include "stat/stat_state.h"

namespace {

void report_error(const std::string& text) { fprintf(stderr, "qzstat: %s\n", text.c_str()); }

int write_json(const StatRequest& request, const StatState& state) {
    if (!state.library_read) return kStatExitFailure;
    fputs(stat_json(state, request.smart).c_str(), stdout);
    return state.all_read ? kStatExitOk : kStatExitFailure;
}

}  // namespace

int qzstat_main(int argc, const char* const* argv) {
    StatRequest request;
    OptionError error;
    if (!parse_stat_arguments(argc, argv, &request, &error)) {
        report_error(error.text);
        fprintf(stderr, "Try 'qzstat --help' for more information.\n");
        return kStatExitUsage;
    }
    if (request.help) {
        print_stat_help(stdout);
        return kStatExitOk;
    }
    if (request.version) {
        printf("qzstat %s\n", kToolVersion);
        return kStatExitOk;
    }
    StatState state;
    if (!read_stat_state(request, &state)) report_error(state.error);
    return write_json(request, state);
}
