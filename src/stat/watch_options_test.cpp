/*
 * Tests the watch options through the whole qzstat argument parser: which values are accepted,
 * that the accepted values reach the request, and the exact error line when an option lacks its
 * mode.
 */
#include "stat/watch_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool parse(std::vector<const char*> args, StatRequest* request, OptionError* error) {
    // The program name is put in front, as the parser expects argv.
    args.insert(args.begin(), "qzstat");
    return parse_stat_arguments(static_cast<int>(args.size()), args.data(), request, error);
}

TEST(WatchOptions, Values) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
    } cases[] = {
        {{"--watch", "--interval", "0.5"}, true},
        {{"--watch", "-i", "86400"}, true},
        {{"--watch", "-i", "0.05"}, false},
        {{"--watch", "-i", "86401"}, false},
        {{"--watch", "-i", "1e3"}, false},
        {{"--watch", "-i", "-2"}, false},
        {{"--watch", "-i", ".5"}, false},
        {{"--watch", "-i", "nan"}, false},
        {{"--wait", "--timeout", "0"}, true},
        {{"--wait", "--timeout", "5.25"}, true},
        {{"--wait", "--timeout", "5s"}, false},
        {{"--wait", "-a", "2", "-a", "7"}, true},
        {{"--wait", "-a", "x"}, false},
        {{"--watch", "--color=never"}, true},
        {{"--watch", "--color", "always"}, true},
        {{"--watch", "--color=yes"}, false},
    };
    // Each case starts from a fresh request and error, so the options of one case cannot leak into
    // the next.
    for (const Case& c : cases) {
        StatRequest request;
        OptionError error;
        EXPECT_EQ(parse(c.args, &request, &error), c.ok) << c.args[1] << " " << c.args[2];
    }
}

TEST(WatchOptions, ReachTheRequest) {
    StatRequest r;
    OptionError error;
    ASSERT_TRUE(parse({"--wait", "-i", "0.5", "--timeout", "30", "-a", "2", "-a", "2", "-a", "1",
                       "-v", "--color=always"},
                      &r, &error));
    EXPECT_EQ(r.watch.interval, 0.5);
    EXPECT_EQ(r.watch.timeout, 30);
    // The repeated -a 2 is stored once, and the numbers keep the order in which they were first
    // given.
    EXPECT_EQ(r.watch.arrays, (std::vector<int>{2, 1}));
    EXPECT_TRUE(r.watch.verbose);
    EXPECT_EQ(r.watch.color, WatchColor::kAlways);
}

// The --check case shows that another mode fails like no mode at all. --timeout with --watch
// passes the first test and fails the timeout-only one.
TEST(WatchOptions, GoWithWatchOrWait) {
    const struct {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{"--interval", "5"},
         "--interval, --timeout, --array, --verbose and --color go with --watch or --wait"},
        {{"--check", "-v"},
         "--interval, --timeout, --array, --verbose and --color go with --watch or --wait"},
        {{"--watch", "--timeout", "5"}, "--timeout goes with --wait"},
    };
    for (const auto& c : cases) {
        StatRequest request;
        OptionError error;
        EXPECT_FALSE(parse(c.args, &request, &error));
        EXPECT_STREQ(error.text, c.error);
    }
}

}  // namespace
