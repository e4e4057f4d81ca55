/*
 * Tests the layout tool's command-line parsing and its bash completion. The first test prepends a
 * program name to each table case, runs parse_layout_arguments, and compares the command, file,
 * group and error text it leaves. The second requires the words offered by the completion script's
 * options function to equal exactly the long and short switches of layout_switches().
 */
#include "layout/layout_options.h"

#include <gtest/gtest.h>

#include "support/completion_words.h"

#include <set>
#include <string>
#include <vector>

namespace {

// One parse case holds the arguments after the program name, whether the parse succeeds, and the
// command, file, group and error text it must leave. A failing case still names the command and
// file read before the failure.
struct ArgumentCase {
    std::vector<const char*> args;
    bool ok;
    LayoutCommand command;
    const char* file;
    int group;
    const char* error;
};

TEST(LayoutOptions, CommandFileAndOptionsAnywhere) {
    const ArgumentCase cases[] = {
        {{"show"}, true, LayoutCommand::kShow, nullptr, 0, ""},
        {{"-cg", "2", "show"}, true, LayoutCommand::kShow, nullptr, 2, ""},
        {{"plan", "f.json", "--group=3"}, true, LayoutCommand::kPlan, "f.json", 3, ""},
        {{"apply", "-", "--yes", "--wait"}, true, LayoutCommand::kApply, "-", 0, ""},
        {{"plan", "--", "-x.json"}, true, LayoutCommand::kPlan, "-x.json", 0, ""},
        {{"--group", "x", "show"}, false, LayoutCommand::kNone, nullptr, 0, "invalid argument 'x' for '--group'"},
        {{"plan", "--wait", "f"}, false, LayoutCommand::kPlan, "f", 0, "--yes and --wait are for apply"},
        {{"show", "f"}, false, LayoutCommand::kShow, nullptr, 0, "unexpected argument 'f'"},
        {{"apply"}, false, LayoutCommand::kApply, nullptr, 0,
         "apply needs a layout file ('-' for standard input)"},
    };
    for (const ArgumentCase& c : cases) {
        // The parser is given a full argv, so a program name goes first and the case's arguments
        // follow it.
        std::vector<const char*> argv = {"qzlayout"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        LayoutRequest request;
        OptionError error;
        const bool ok = parse_layout_arguments(static_cast<int>(argv.size()), argv.data(), &request, &error);
        const std::string line = c.args[0];
        EXPECT_EQ(ok, c.ok) << line;
        EXPECT_EQ(request.command, c.command) << line;
        // A null file and an empty one compare equal, so cases that read no file write nullptr.
        EXPECT_STREQ(request.file ? request.file : "", c.file ? c.file : "") << line;
        EXPECT_EQ(request.group, c.group) << line;
        EXPECT_STREQ(error.text, c.error) << line;
    }
}

TEST(LayoutOptions, CompletionOffersEveryOptionOfTheTable) {
    const std::set<std::string> offered = completion_words("qzlayout.bash", "_qzlayout_options");
    ASSERT_FALSE(offered.empty());
    std::set<std::string> declared;
    for (const LayoutSwitch& row : layout_switches()) {
        declared.insert(row.option.long_switch);
        if (row.option.short_switch) declared.insert(row.option.short_switch);
    }
    EXPECT_EQ(offered, declared);
}

}  // namespace
