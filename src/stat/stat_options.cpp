#include "stat/stat_options.h"

#include <cstdio>

#include "model/options.h"
#include "stat/watch_options.h"

namespace {

bool choose_format(StatRequest* request, StatFormat format) {
    // Repeating the same output option is harmless; two different ones are not.
    if (request->format_count == 0 || request->format != format) ++request->format_count;
    request->format = format;
    return true;
}

bool set_json(StatRequest* r, const char*) { return choose_format(r, StatFormat::kJson); }
bool set_prometheus(StatRequest* r, const char*) { return choose_format(r, StatFormat::kPrometheus); }
bool set_check(StatRequest* r, const char*) { return choose_format(r, StatFormat::kCheck); }

bool set_textfile(StatRequest* r, const char* directory) {
    if (directory[0] == '\0') return false;
    r->textfile_directory = directory;
    return choose_format(r, StatFormat::kTextfile);
}

// A group number: decimal digits only, each group at most once.
bool add_group(StatRequest* r, const char* value) {
    int number = 0;
    if (!is_number_string(value, 9) || !read_int(value, &number)) return false;
    for (int i = 0; i < r->group_count; ++i)
        if (r->groups[i] == number) return true;
    if (r->group_count >= kMaxGroups) return false;
    r->groups[r->group_count++] = number;
    return true;
}

bool set_smart(StatRequest* r, const char*) {
    r->smart = true;
    return true;
}
bool set_help(StatRequest* r, const char*) {
    r->help = true;
    return true;
}
bool set_version(StatRequest* r, const char*) {
    r->version = true;
    return true;
}

}  // namespace

bool choose_stat_format(StatRequest* request, StatFormat format) {
    return choose_format(request, format);
}

const LongOption<StatRequest> kStatOptions[] = {
    {"--json", "-j", nullptr, set_json, "write one JSON document (the default)"},
    {"--prometheus", "-p", nullptr, set_prometheus,
     "write Prometheus metrics (text exposition format)"},
    {"--textfile", "-t", "DIR", set_textfile,
     "write the metrics to DIR/qzadm.prom, atomically"},
    {"--check", "-c", nullptr, set_check,
     "write one monitoring-plugin line (exit 0 to 3)"},
    {"--watch", "-w", nullptr, set_watch,
     "show the tasks live: progress, rate, time left"},
    {"--wait", nullptr, nullptr, set_wait,
     "wait until no task runs (exit 0 to 3)"},
    {"--interval", "-i", "S", set_interval, "read every S seconds (2) while watching"},
    {"--timeout", nullptr, "S", set_timeout, "give up waiting after S seconds"},
    {"--array", "-a", "N", add_array, "watch array N only (repeatable)"},
    {"--verbose", "-v", nullptr, set_verbose, "show the progress while waiting"},
    {"--color", nullptr, "WHEN", set_color, "colour: never, always or auto (the default)"},
    {"--group", "-g", "N", add_group, "read controller group N only (repeatable)"},
    {"--smart", "-s", nullptr, set_smart, "add each disk's SMART attributes to the JSON"},
    {"--help", "-h", nullptr, set_help, "print this help and exit"},
    {"--version", "-V", nullptr, set_version, "print the version and exit"},
};
const size_t kStatOptionCount = sizeof kStatOptions / sizeof kStatOptions[0];

bool parse_stat_arguments(int argc, const char* const* argv, StatRequest* request,
                          OptionError* error) {
    if (!parse_long_options(kStatOptions, kStatOptionCount, argc, argv, request, error))
        return false;
    if (request->format_count > 1) {
        snprintf(error->text, sizeof error->text,
                 "--json, --prometheus, --textfile, --check, --watch and --wait exclude each other");
        return false;
    }
    return check_watch_options(*request, error);
}

void print_stat_help(FILE* out) {
    fprintf(out,
            "Usage: qzstat [OPTION]...\n"
            "Reads the state of the RAID controllers, their disks, arrays and tasks, and\n"
            "writes it for machines: JSON, Prometheus metrics, or a health check line.\n"
            "It only reads; it changes nothing on the controllers.\n"
            "\n");
    print_long_options(out, kStatOptions, kStatOptionCount, 20);
    fprintf(out,
            "\n"
            "The library is bound as qzadm binds it (QZADM_LIBRARY, else the built-in\n"
            "simulated controller). Exit status: 0 when every selected group was read,\n"
            "1 when one could not be read or the file not written, 2 for a usage error;\n"
            "--check and --wait exit with their own status.\n");
}
