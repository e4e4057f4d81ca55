// qzstat's command line: the request and the switch declarations, one row
// per option. The parser, --help and the bash completion's word list come
// from the rows (model/long_options.h).
#pragma once

#include <cstddef>
#include <span>

#include "model/group_context.h"
#include "model/long_options.h"
#include "stat/watch_request.h"

enum class StatFormat { kJson, kPrometheus, kTextfile, kCheck, kWatch, kWait };

struct StatRequest {
    StatFormat format = StatFormat::kJson;
    int format_count = 0;  // output options given; more than one is a usage error
    const char* textfile_directory = nullptr;
    int groups[kMaxGroups] = {};  // group numbers given with --group, in order
    int group_count = 0;          // 0: every group
    bool smart = false;           // SMART attributes in the JSON
    bool help = false;
    bool version = false;
    WatchRequest watch;  // --watch and --wait
};

using StatSwitch = SwitchDeclaration<StatRequest>;

// Every option, in the order of the --help listing.
std::span<const StatSwitch> stat_switches();

// Parses the command line; false with one line in `error` on a usage error.
bool parse_stat_arguments(int argc, const char* const* argv, StatRequest* request,
                          OptionError* error);

// Whether the command line asks for --check or --wait, whose callers read
// any error as 3 (UNKNOWN), a usage error too. Looked for without the
// parser, which stops at the first bad argument.
bool asks_for_status(int argc, const char* const* argv);

// The --help text.
void print_stat_help(FILE* out);
