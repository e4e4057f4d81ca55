/*
 * Builds qzstat's request from the command line through one table of switch rows, which the
 * generic long-option parser and the --help listing both walk. Each row's handler writes its part
 * of StatRequest; the output options only count themselves while parsing, and the conflict among
 * them is judged afterwards, then the watch options are checked. asks_for_status scans the raw
 * arguments separately with the same table, so it still answers when the parser has rejected the
 * command line.
 */
#include "stat/stat_options.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "model/options.h"
#include "stat/watch_options.h"

namespace {

enum StatOptionCode {
    kStatJson,
    kStatPrometheus,
    kStatTextfile,
    kStatCheck,
    kStatWatch,
    kStatWait,
    kStatInterval,
    kStatTimeout,
    kStatArray,
    kStatVerbose,
    kStatColor,
    kStatGroup,
    kStatSmart,
    kStatHelp,
    kStatVersion,
};

// Records the output option given: repeating the same one is harmless; two
// different ones are a usage error, found once all are read.
void choose_format(StatRequest& r, StatFormat format) {
    // Counts a format only when it differs from the last one: --check --check stays at 1, while
    // --json --prometheus reaches 2 and fails in parse_stat_arguments.
    if (r.format_count == 0 || r.format != format) ++r.format_count;
    r.format = format;
}

template <StatFormat Format>
int take_format(StatRequest& r, const SwitchArgs&) {
    choose_format(r, Format);
    return 1;
}

int take_textfile(StatRequest& r, const SwitchArgs& a) {
    // An empty DIR is rejected as an invalid value rather than naming the current directory.
    if (a.value()[0] == '\0') return kStop;
    r.textfile_directory = a.value();
    choose_format(r, StatFormat::kTextfile);
    return 1;
}

// A group number: decimal digits only, each group at most once.
int add_group(StatRequest& r, const SwitchArgs& a) {
    int number = 0;
    // The tests expect "", "x", "-1", "1x" and an eleven-digit number all to be refused here.
    if (!is_number_string(a.value(), 9) || !read_int(a.value(), &number)) return kStop;
    for (int i = 0; i < r.group_count; ++i)
        if (r.groups[i] == number) return 1;
    // Returning kStop makes the parser reject the value, so the ninth distinct group fails with
    // "invalid argument '9' for '--group'", as the test expects.
    if (r.group_count >= kMaxGroups) return kStop;
    r.groups[r.group_count++] = number;
    return 1;
}

// Row order is the --help order; rows with a null short switch have only a long form, and the
// trailing name ("DIR", "S", "N", "WHEN") marks an option that takes a value, which
// argument_asks_status relies on.
constexpr std::array kStatSwitches = std::to_array<StatSwitch>({
    {{"-j", "--json", kStatJson, "write one JSON document (the default)"},
     take_format<StatFormat::kJson>},
    {{"-p", "--prometheus", kStatPrometheus, "write Prometheus metrics (text exposition format)"},
     take_format<StatFormat::kPrometheus>},
    {{"-t", "--textfile", kStatTextfile, "write the metrics to DIR/qzadm.prom, atomically"},
     take_textfile, "DIR"},
    {{"-c", "--check", kStatCheck, "write one monitoring-plugin line (exit 0 to 3)"},
     take_format<StatFormat::kCheck>},
    {{"-w", "--watch", kStatWatch, "show the tasks live: progress, rate, time left"},
     take_format<StatFormat::kWatch>},
    {{nullptr, "--wait", kStatWait, "wait until no task runs (exit 0 to 3)"},
     take_format<StatFormat::kWait>},
    {{"-i", "--interval", kStatInterval, "read every S seconds (2) while watching"},
     take_interval, "S"},
    {{nullptr, "--timeout", kStatTimeout, "give up waiting after S seconds"}, take_timeout, "S"},
    {{"-a", "--array", kStatArray, "watch array N only (repeatable)"}, add_array, "N"},
    {{"-v", "--verbose", kStatVerbose, "show the progress while waiting"}, take_verbose},
    {{nullptr, "--color", kStatColor, "colour: never, always or auto (the default)"}, take_color,
     "WHEN"},
    {{"-g", "--group", kStatGroup, "read controller group N only (repeatable)"}, add_group, "N"},
    {{"-s", "--smart", kStatSmart, "add each disk's SMART attributes to the JSON"},
     set_switch<&StatRequest::smart, true>},
    {{"-h", "--help", kStatHelp, "print this help and exit"}, set_switch<&StatRequest::help, true>},
    {{"-V", "--version", kStatVersion, "print the version and exit"},
     set_switch<&StatRequest::version, true>},
});

}  // namespace

std::span<const StatSwitch> stat_switches() { return kStatSwitches; }

bool parse_stat_arguments(int argc, const char* const* argv, StatRequest* request,
                          OptionError* error) {
    if (!parse_long_options(stat_switches(), argc, argv, request, error))
        return false;
    // Checked after all arguments are read, so the message is the same whatever order the
    // conflicting options came in.
    if (request->format_count > 1) {
        snprintf(error->text, sizeof error->text,
                 "--json, --prometheus, --textfile, --check, --watch and --wait exclude each other");
        return false;
    }
    return check_watch_options(*request, error);
}

namespace {

// The two outputs whose callers read every error as UNKNOWN.
bool asks_for_status_code(StatOptionCode code) { return code == kStatCheck || code == kStatWait; }

// The row of a short option's letter, or null.
const StatSwitch* short_row(char letter) {
    // short_switch[1] is the letter after the dash, so "-g" matches 'g'.
    for (const StatSwitch& row : kStatSwitches)
        if (row.option.short_switch != nullptr && row.option.short_switch[1] == letter) return &row;
    return nullptr;
}

// Looks through one argument for --check or --wait; true in *skip_next
// when the option it ends with takes the next argument as its value.
bool argument_asks_status(const char* argument, bool* skip_next) {
    *skip_next = false;
    // The name is compared up to any '=', so "--group=1" matches "--group"; only an exact name
    // counts, and an unknown long option answers false.
    if (strncmp(argument, "--", 2) == 0) {
        const size_t length = strcspn(argument, "=");
        for (const StatSwitch& row : kStatSwitches) {
            if (strlen(row.option.long_switch) != length ||
                strncmp(row.option.long_switch, argument, length) != 0)
                continue;
            *skip_next = row.argument != nullptr && argument[length] == '\0';
            return asks_for_status_code(static_cast<StatOptionCode>(row.option.code));
        }
        return false;
    }
    // A plain word, such as a value, is never an option; a lone "-" gives an empty loop and false.
    if (argument[0] != '-') return false;
    // Bundled letters are read left to right: "-sc" finds --check at 'c'; "-g3" stops at 'g' with
    // the value attached, while "-g" alone skips the next argument; an unknown letter ends the
    // look.
    for (const char* letter = argument + 1; *letter != '\0'; ++letter) {
        const StatSwitch* row = short_row(*letter);
        if (row == nullptr) return false;
        if (asks_for_status_code(static_cast<StatOptionCode>(row->option.code))) return true;
        if (row->argument != nullptr) {
            *skip_next = letter[1] == '\0';
            return false;
        }
    }
    return false;
}

}  // namespace

bool asks_for_status(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        // After "--" no argument is an option, so nothing further can ask for a status.
        if (strcmp(argv[i], "--") == 0) return false;
        bool skip_next = false;
        if (argument_asks_status(argv[i], &skip_next)) return true;
        // Skips an option's value, so in "qzstat -t --check" the word --check is the directory and
        // not a request for the check.
        if (skip_next) ++i;
    }
    return false;
}

void print_stat_help(FILE* out) {
    fprintf(out,
            "Usage: qzstat [OPTION]...\n"
            "Reads the state of the RAID controllers, their disks, arrays and tasks, and\n"
            "writes it for machines: JSON, Prometheus metrics, or a health check line.\n"
            "It only reads; it changes nothing on the controllers.\n"
            "\n");
    print_long_options<StatRequest>(out, kStatSwitches, 20);
    fprintf(out,
            "\n"
            "The library is bound as qzadm binds it (QZADM_LIBRARY, else the built-in\n"
            "simulated controller). Exit status: 0 when every selected group was read,\n"
            "1 when one could not be read or the file not written, 2 for a usage error;\n"
            "--check and --wait exit with their own status, 3 (UNKNOWN) for any error.\n"
            "Errors go to standard error, never into an output.\n");
}
