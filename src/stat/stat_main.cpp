/*
 * Reads the controller state once and hands it to the one writer chosen on the command line, and
 * that writer's result becomes the exit code. The kFormats table pairs each output format with its
 * writer, whether a failed read should be reported on standard error first, and the exit code for
 * an unwritable standard output. Usage errors, --help and --version are settled before anything is
 * read, so they never touch the controllers. A usage error exits 3 when the command line asks for
 * --check or --wait, else 2.
 */
#include "stat/stat_main.h"

#include <cstdio>
#include <string>

#include "qz_stdout_check.h"
#include "report/version_report.h"
#include "stat/health_check.h"
#include "stat/json_output.h"
#include "stat/prometheus_output.h"
#include "stat/stat_options.h"
#include "stat/stat_state.h"
#include "stat/textfile.h"
#include "stat/watch_loop.h"
#include "stat/watch_wait.h"

namespace {

void report_error(const std::string& text) { fprintf(stderr, "qzstat: %s\n", text.c_str()); }

// Exit 0 only when every selected group was read; a partial read still gets its output but exits
// 1.
int read_outcome(const StatState& state) { return state.all_read ? kStatExitOk : kStatExitFailure; }

// Without the library there is no document: the error line says why.
int write_json(const StatRequest& request, const StatState& state) {
    // No JSON at all when the library could not even be bound or listed; the reason already went
    // to standard error in qzstat_main, because this row reports read errors.
    if (!state.library_read) return kStatExitFailure;
    write_stat_json(stdout, state, request.smart);
    return read_outcome(state);
}

// The metrics are written whatever was read: qzadm_up tells.
int write_prometheus(const StatRequest&, const StatState& state) {
    // fputs returns a non-negative value on success, so a failed write is noted and later turns
    // into the row's write_failure code.
    qz_note_stdout(fputs(stat_prometheus(state).c_str(), stdout) >= 0);
    return read_outcome(state);
}

int write_textfile(const StatRequest& request, const StatState& state) {
    std::string error;
    // A textfile that can't be written is a failure even if every group was read; its own reason
    // is printed, not the read error.
    if (!write_stat_textfile(request.textfile_directory, state, &error)) {
        report_error(error);
        return kStatExitFailure;
    }
    return read_outcome(state);
}

int write_check(const StatRequest&, const StatState& state) {
    const HealthResult result = health_check(state);
    qz_note_stdout(printf("%s\n", result.line.c_str()) >= 0);
    // The health level doubles as the exit code, as the monitoring-plugin convention needs (0 to
    // 3).
    return result.level;
}

using Writer = int (*)(const StatRequest& request, const StatState& state);

struct FormatRow {
    StatFormat format;
    Writer write;
    bool reports_read_errors;  // false: the output itself tells
    int write_failure;         // the exit code when standard output can't be written
};

// Searched linearly by format in qzstat_main; a format needs a row here to produce any output.
const FormatRow kFormats[] = {
    {StatFormat::kJson, write_json, true, kStatExitFailure},
    {StatFormat::kPrometheus, write_prometheus, true, kStatExitFailure},
    {StatFormat::kTextfile, write_textfile, true, kStatExitFailure},
    {StatFormat::kCheck, write_check, false, kHealthUnknown},
    {StatFormat::kWatch, run_watch, false, kStatExitFailure},
    {StatFormat::kWait, run_wait, false, kWaitUnreadable},
};

}  // namespace

int qzstat_main(int argc, const char* const* argv) {
    StatRequest request;
    OptionError error;
    if (!parse_stat_arguments(argc, argv, &request, &error)) {
        report_error(error.text);
        fprintf(stderr, "Try 'qzstat --help' for more information.\n");
        // The help text promises --check and --wait exit 3 (UNKNOWN) on any error, so a usage
        // error under them can't use 2.
        return asks_for_status(argc, argv) ? kHealthUnknown : kStatExitUsage;
    }
    if (request.help) {
        print_stat_help(stdout);
        return qz_finish_stdout("qzstat", kStatExitOk);
    }
    if (request.version) {
        printf("qzstat %s\n", kToolVersion);
        return qz_finish_stdout("qzstat", kStatExitOk);
    }
    StatState state;
    const bool read = read_stat_state(request, &state);
    for (const FormatRow& row : kFormats) {
        if (row.format != request.format) continue;
        // Printed before the writer runs, so the reason stays on standard error and out of the
        // output.
        if (!read && row.reports_read_errors) report_error(state.error);
        return qz_finish_stdout("qzstat", row.write(request, state), row.write_failure);
    }
    // Reached only for a format without a row; each of the six StatFormat values has one.
    return kStatExitFailure;
}
