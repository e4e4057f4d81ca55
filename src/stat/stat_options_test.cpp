/*
 * Tests the qzstat command-line parser through a helper that adds the program name. One test walks
 * a table of argument lists to show the output options may be repeated but not mixed; another
 * shows --group accepts only numbers, drops repeats in order and stops at eight. The last holds
 * the bash completion's option words to exactly the switch table's long and short names.
 */
#include "stat/stat_options.h"

#include <gtest/gtest.h>

#include "support/completion_words.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool parse(std::vector<const char*> args, StatRequest* request, OptionError* error) {
    // parse_stat_arguments expects argv[0] to be the program name, as on a real command line.
    args.insert(args.begin(), "qzstat");
    return parse_stat_arguments(static_cast<int>(args.size()), args.data(), request, error);
}

TEST(StatOptions, OutputOptionsExcludeEachOther) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        StatFormat format;
    } cases[] = {
        {{}, true, StatFormat::kJson},
        {{"-p"}, true, StatFormat::kPrometheus},
        {{"--check", "--check"}, true, StatFormat::kCheck},
        {{"--textfile", "/tmp"}, true, StatFormat::kTextfile},
        {{"--json", "--prometheus"}, false, StatFormat::kJson},
        {{"--check", "-t", "/tmp"}, false, StatFormat::kJson},
        {{"-w"}, true, StatFormat::kWatch},
        {{"--wait"}, true, StatFormat::kWait},
        {{"--watch", "--wait"}, false, StatFormat::kJson},
    };
    for (const Case& c : cases) {
        StatRequest request;
        OptionError error;
        const bool ok = parse(c.args, &request, &error);
        // The first argument names the failing case; the empty list shows as "".
        EXPECT_EQ(ok, c.ok) << (c.args.empty() ? "" : c.args[0]);
        if (ok) {
            EXPECT_EQ(request.format, c.format);
        } else {
            EXPECT_STREQ(error.text,
                         "--json, --prometheus, --textfile, --check, --watch and --wait exclude each "
                         "other");
        }
    }
}

TEST(StatOptions, GroupsAreNumbersKeptOnceInOrderAndAtMostEight) {
    StatRequest request;
    OptionError error;
    // Mixes the separate value, the '=' form and the attached short form; the second 3 must be
    // dropped.
    ASSERT_TRUE(parse({"-g", "3", "--group=1", "-g3"}, &request, &error));
    ASSERT_EQ(request.group_count, 2);
    EXPECT_EQ(request.groups[0], 3);
    EXPECT_EQ(request.groups[1], 1);

    for (const char* bad : {"", "x", "-1", "1x", "99999999999"}) {
        StatRequest r;
        EXPECT_FALSE(parse({"--group", bad}, &r, &error)) << bad;
    }
    StatRequest nine;
    // Eight distinct groups fit; the ninth is refused and the message names its value.
    EXPECT_FALSE(parse({"-g1", "-g2", "-g3", "-g4", "-g5", "-g6", "-g7", "-g8", "-g9"}, &nine, &error));
    EXPECT_STREQ(error.text, "invalid argument '9' for '--group'");
}

// The completion offers exactly the options of the table.
TEST(StatOptions, CompletionOffersEveryOptionOfTheTable) {
    // An empty set would make the comparison below pass for an empty table, so finding no words is
    // a failure of its own.
    const std::set<std::string> offered = completion_words("qzstat.bash", "_qzstat_options");
    ASSERT_FALSE(offered.empty());
    std::set<std::string> declared;
    for (const StatSwitch& row : stat_switches()) {
        declared.insert(row.option.long_switch);
        if (row.option.short_switch) declared.insert(row.option.short_switch);
    }
    // Equal sets mean no option is missing from the completion and the completion offers none
    // beyond the table.
    EXPECT_EQ(offered, declared);
}

}  // namespace
