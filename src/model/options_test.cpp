/*
 * Checks the option helpers and the disk presence check by calling them directly and comparing
 * both their results and the text they print. The lookup tests share one fixed table,
 * kRows/kTable, and go through run_steps. It clears the seen table once per sequence, then runs
 * each lookup under its own CaptureOutput. Because the seen flags persist from step to step, the
 * order of steps in a sequence is part of what each test checks.
 */
#include "model/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/capture_output.h"

namespace {

// Each row covers one case. Row 2's long switch repeats row 0's short one. Code 70 lies beyond the
// 64 seen flags and code -5 is negative, so neither of the last two rows has a flag.
const OptionEntry kRows[] = {
    {"-d", "--disk", 23, "Disk list"},
    {"-a", "--array", 1, "Array list"},
    {"-v", "-d", 24, "shadowed: -d is matched by the first row"},
    {"-big", "--big-code", 70, "code beyond the seen table"},
    {"-neg", "--negative", -5, "negative code"},
};
// The no-match result 42 differs from every row code and from kOptionDuplicate (100), so the three
// kinds of answer can't be confused.
const OptionTable kTable = {kRows, 5, 42};

struct LookupStep {
    const char* argument;
    int expected_code;
    const char* expected_output;
};

// Clearing once per sequence, not per step, is what lets a later step see an earlier step's flag
// and report a duplicate. The fresh capture per step means each expected output holds only what
// that one lookup printed.
void run_steps(const std::vector<LookupStep>& steps) {
    clear_seen_options();
    for (const LookupStep& step : steps) {
        CaptureOutput out;
        EXPECT_EQ(option_lookup(&kTable, step.argument), step.expected_code) << step.argument;
        EXPECT_EQ(out.text(), step.expected_output) << step.argument;
    }
}

// (11 - p) x 10 traced: 9 gives 20, 10 gives 10 which becomes 1, and 1 gives 100 which becomes 99.
// Out of range, 11 gives 0 (raised to 1), while 0 gives 110 and -5 gives 160 (both cut to 99).
TEST(Options, LibraryPriority) {
    const struct {
        int user, library;
    } cases[] = {{10, 1}, {9, 20}, {8, 30}, {5, 60}, {2, 90}, {1, 99},
                 // Refused by every caller; still kept within 1..99.
                 {11, 1}, {0, 99}, {-5, 99}};
    for (const auto& c : cases) EXPECT_EQ(library_priority(c.user), c.library) << c.user;
}

// Both forms of a switch carry one code, so "--disk" after "-d" is a duplicate. The flag stays set
// after a duplicate is reported, so a third use is one too.
TEST(OptionLookup, MarksCodesAndReportsRepeats) {
    run_steps({
        {"-d", 23, ""},
        {"--disk", 100, "duplicate argument <--disk>\n"},  // short then long form
        {"-d", 100, "duplicate argument <-d>\n"},
        {"--array", 1, ""},
        {"-a", 100, "duplicate argument <-a>\n"},
    });
}

// The no-match result returns before any flag is read or set, so "-x" twice is never a duplicate.
// "-D" misses because strcmp is case-sensitive, and a null argument misses because strings_equal
// rejects it.
TEST(OptionLookup, NoMatchIsNotMarkedAndIsCaseSensitive) {
    run_steps({
        {"-x", 42, ""},
        {"-x", 42, ""},
        {"-D", 42, ""},
        {"", 42, ""},
        {nullptr, 42, ""},
        {"-v", 24, ""},
    });
}

TEST(OptionLookup, FirstMatchingRowWins) {
    // "-d" is both row 0's short and row 2's long switch.
    run_steps({{"-d", 23, ""}, {"-v", 24, ""}});
}

// Codes outside 0..63 fail code_has_flag and come back unmarked, so repeats of them, in either
// form, never count as duplicates.
TEST(OptionLookup, CodesOutsideTheSeenTableAreNeverDuplicates) {
    run_steps({
        {"-big", 70, ""},
        {"--big-code", 70, ""},
        {"-neg", -5, ""},
        {"-neg", -5, ""},
    });
}

TEST(OptionLookup, ClearingForgetsSeenCodes) {
    clear_seen_options();
    EXPECT_EQ(option_lookup(&kTable, "-d"), 23);
    clear_seen_options();
    EXPECT_EQ(option_lookup(&kTable, "--disk"), 23);
}

// Widths 3 and 11 give the row format "%-3s %-11s - %s\n" and an indent of 3 + 11 + 3 = 17 blanks.
// The blank after the mark makes 18 before "arrays". The second row's own newline plus the
// format's newline yields the empty line.
TEST(PrintOptionTable, PadsColumnsAndIndentsContinuationLines) {
    const OptionEntry rows[] = {
        {"-q", "--query", 3, "Lists information for\n%s arrays"},
        {"-qa", "--query-all", 4, "List everything\n"},
        {"-n", "--name", 22, "Names an array"},
    };
    CaptureOutput out;
    EXPECT_EQ(print_option_table(rows, 3), 1);
    // Longest short switch 3, longest long switch 11: indent of 17 blanks.
    EXPECT_EQ(out.text(),
              "-q  --query     - Lists information for\n"
              "                  arrays\n"
              "-qa --query-all - List everything\n"
              "\n"
              "-n  --name      - Names an array\n");
}

TEST(PrintOptionTable, LongRowIsCutWithoutDanglingConversion) {
    // The row "-a --b - <description>" does not fit the 1024-byte line; the
    // cut falls between the '%' and the 's' of a continuation mark, which
    // would leave a lone '%' at the end of the format.
    std::string description(2000, 'x');
    // The prefix "-a --b - " is 9 bytes, so the '%' sits at offset 9 + 1013 = 1022, the last of
    // the 1023 characters snprintf keeps. drop_dangling_percent removes it, leaving 1013 x's and
    // no newline.
    description.replace(1013, 2, "%s");
    const OptionEntry rows[] = {{"-a", "--b", 1, description.c_str()}};
    CaptureOutput out;
    EXPECT_EQ(print_option_table(rows, 1), 1);
    EXPECT_EQ(out.text(), "-a --b - " + std::string(1013, 'x'));
}

TEST(StringsEqual, ComparesBytesAndRejectsMissingTexts) {
    EXPECT_EQ(strings_equal("-M", "-M"), 1);
    EXPECT_EQ(strings_equal("-M", "-m"), 0);
    EXPECT_EQ(strings_equal("-M", "-MM"), 0);
    EXPECT_EQ(strings_equal("", ""), 1);
    EXPECT_EQ(strings_equal(nullptr, "-M"), 0);
    EXPECT_EQ(strings_equal("-M", nullptr), 0);
    EXPECT_EQ(strings_equal(nullptr, nullptr), 0);
}

// Only '0'..'9' count, so signs, blanks and points fail. The empty text has length 0, which is
// within the maximum, so it passes.
TEST(IsNumberString, AcceptsOnlyDigitsUpToTheLength) {
    struct Case {
        const char* text;
        int max_length;
        int expected;
    } cases[] = {
        {"", 2, 1},       {"7", 1, 1},    {"07", 2, 1},   {"12", 2, 1},  {"123", 2, 0},
        {"1a", 2, 0},     {"-1", 2, 0},   {"+1", 2, 0},   {" 1", 2, 0},  {"1.", 2, 0},
        {"99999", 5, 1},  {"x", 5, 0},    {nullptr, 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_number_string(c.text, c.max_length), c.expected)
            << (c.text ? c.text : "(null)") << " max " << c.max_length;
    }
}

class CheckDisksPresent : public testing::Test {
protected:
    void SetUp() override {
        memset(&snapshot_, 0, sizeof snapshot_);
        add_disk("Core", 0);  // the controller's own slot, never a disk
        add_disk("SATA", 1);
        add_disk("SAS", 3);
        add_disk("SATA", 12);
    }
    void add_disk(const char* type, int number) {
        DiskRecord& d = snapshot_.disks[snapshot_.disk_count++];
        snprintf(d.type, sizeof d.type, "%s", type);
        d.number = number;
    }
    ConfigSnapshot snapshot_;
};

// Every missing disk is printed, in list order, and checking goes on after a miss. The empty list
// passes without output.
TEST_F(CheckDisksPresent, ReportsEveryMissingDisk) {
    struct Case {
        std::vector<int> disks;
        int expected;
        const char* output;
    } cases[] = {
        {{}, 1, ""},
        {{1, 3, 12}, 1, ""},
        {{3, 2, 1, 5}, 0, "disk 2 not found\ndisk 5 not found\n"},
        {{0}, 0, "disk 0 not found\n"},  // number of the "Core" slot
        {{13}, 0, "disk 13 not found\n"},
    };
    for (const Case& c : cases) {
        CaptureOutput out;
        EXPECT_EQ(check_disks_present(&snapshot_, c.disks.data(), static_cast<int>(c.disks.size())),
                  c.expected);
        EXPECT_EQ(out.text(), c.output);
    }
}

// With disk_count far beyond the table, find_disk_index clamps it to kMaxDiskSlots, so only table
// slots are read and disk 77 is reported.
TEST_F(CheckDisksPresent, DiskCountBeyondTheTableReadsOnlyTheSlots) {
    snapshot_.disk_count = 1000;
    int missing = 77;
    CaptureOutput out;
    EXPECT_EQ(check_disks_present(&snapshot_, &missing, 1), 0);
    EXPECT_EQ(out.text(), "disk 77 not found\n");
}

}  // namespace
