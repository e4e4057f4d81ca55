/*
 * Drives parse_long_options and print_long_options over a three-row table for a small Request: a
 * quiet flag set through set_switch, and a name stored by set_name. Each case puts its words
 * behind a "prog" program name, parses into a fresh Request, and compares the result, both fields
 * and the single error line. Fields that a row set before a failure stay set. One test passes an
 * operands vector and checks its order, and one captures the help listing in a memory stream.
 */
#include "model/long_options.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

struct Request {
    bool quiet = false;
    std::string name;
};

// Stores the value before judging it, so a refused value still lands in the request: the "xyz"
// case expects both the error and the name "xyz".
int set_name(Request& r, const SwitchArgs& a) {
    r.name = a.value();
    return a.value()[0] != 'x' ? 1 : kStop;  // the row refuses values starting with x
}

enum Code { kQuiet, kName, kLongOnly };

const std::array<SwitchDeclaration<Request>, 3> kRows = {{
    {{"-q", "--quiet", kQuiet, "say nothing"}, set_switch<&Request::quiet, true>},
    {{"-n", "--name", kName, "the name"}, set_name, "NAME"},
    {{nullptr, "--long-only", kLongOnly, "no short form"}, set_switch<&Request::quiet, true>},
}};

struct Case {
    std::vector<const char*> args;
    bool ok;
    bool quiet;
    const char* name;
    const char* error;
};

TEST(LongOptions, ParsesEveryFormAndRefusesWithOneLine) {
    // Worked example for "-qnd": no row has that whole word, so it is split. "-q" takes no value
    // and 'n' follows, so quiet is applied and the scan moves on. "-n" takes a value, so the loop
    // stops and "d" becomes its value. In "-qz", quiet is already set when 'z' fails.
    const Case cases[] = {
        {{}, true, false, "", ""},
        {{"--quiet"}, true, true, "", ""},
        {{"-q", "--name", "a"}, true, true, "a", ""},
        {{"--name=b"}, true, false, "b", ""},
        {{"--name="}, true, false, "", ""},
        {{"-nc"}, true, false, "c", ""},
        {{"-n", "-q"}, true, false, "-q", ""},  // a value may look like an option
        {{"--long-only"}, true, true, "", ""},
        {{"--", }, true, false, "", ""},
        {{"--", "rest"}, false, false, "", "unexpected argument 'rest'"},
        {{"--nam"}, false, false, "", "unrecognized option '--nam'"},
        {{"--bogus=1"}, false, false, "", "unrecognized option '--bogus'"},
        {{"-z"}, false, false, "", "invalid option -- 'z'"},
        {{"-"}, false, false, "", "unexpected argument '-'"},
        {{"-qnd"}, true, true, "d", ""},
        {{"-qz"}, false, true, "", "invalid option -- 'z'"},
        {{"--quiet=1"}, false, false, "", "option '--quiet' doesn't allow an argument"},
        {{"--name"}, false, false, "", "option '--name' requires an argument"},
        {{"--name", "xyz"}, false, false, "xyz", "invalid argument 'xyz' for '--name'"},
        {{"operand"}, false, false, "", "unexpected argument 'operand'"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"prog"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Request request;
        OptionError error;
        const bool ok = parse_long_options(kRows, static_cast<int>(argv.size()), argv.data(),
                                           &request, &error);
        const std::string line = c.args.empty() ? "" : c.args[0];
        EXPECT_EQ(ok, c.ok) << line;
        EXPECT_EQ(request.quiet, c.quiet) << line;
        EXPECT_EQ(request.name, c.name) << line;
        EXPECT_STREQ(error.text, c.error) << line;
    }
}

// A program that takes operands gets every non-option, "-" alone and all
// behind "--", in order; an option's value stays the option's.
TEST(LongOptions, OperandsAreCollectedInOrder) {
    struct OperandCase {
        std::vector<const char*> args;
        std::vector<std::string> operands;
        const char* name;
    };
    // The third column is the expected name. "-n" and "--name" consume the next word even when it
    // looks like an operand, so "plan" becomes the name there and only "x" is an operand.
    const OperandCase cases[] = {
        {{"plan", "file"}, {"plan", "file"}, ""},
        {{"plan", "-n", "v", "-"}, {"plan", "-"}, "v"},
        {{"-q", "apply", "--", "-q", "--name"}, {"apply", "-q", "--name"}, ""},
        {{"--name", "plan", "x"}, {"x"}, "plan"},
    };
    for (const OperandCase& c : cases) {
        std::vector<const char*> argv = {"prog"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Request request;
        OptionError error;
        std::vector<const char*> operands;
        ASSERT_TRUE(parse_long_options(kRows, static_cast<int>(argv.size()), argv.data(),
                                       &request, &error, &operands))
            << error.text;
        EXPECT_EQ(std::vector<std::string>(operands.begin(), operands.end()), c.operands);
        EXPECT_EQ(request.name, c.name);
    }
}

TEST(LongOptions, HelpListsEveryRowWithItsForms) {
    char* text = nullptr;
    size_t size = 0;
    // open_memstream allocates the buffer and sets text and size once the stream is closed; the
    // buffer is then released with free. Width 16 pads the forms column, and a row without a short
    // form gets four blanks in its place.
    FILE* out = open_memstream(&text, &size);
    print_long_options<Request>(out, kRows, 16);
    fclose(out);
    EXPECT_STREQ(text,
                 "  -q, --quiet      say nothing\n"
                 "  -n, --name NAME  the name\n"
                 "      --long-only  no short form\n");
    free(text);
}

}  // namespace
