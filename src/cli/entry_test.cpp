/*
 * Parameterized tests of select_controller_groups. Each case fills g_groups and g_group_count with
 * library records and lays its arguments into g_arguments from slot 1, behind the program name.
 * The test then runs the selection over those slots and checks four things: the returned count,
 * the printed text, the selected group numbers and the arguments left behind. SetUp rebuilds the
 * globals for every case and TearDown empties them, so no case inherits another's selection or
 * argument table.
 */
#include "cli/entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/capture_output.h"

namespace {

// The expected result counts slot 0 too, so arguments {"-M", "-q"} that come back unchanged expect
// 3.
struct SelectionCase {
    const char* label;
    std::vector<uint32_t> group_ids;       // records the library filled
    std::vector<std::string> arguments;    // slot 1 onward
    int expected_result;
    std::string expected_output;
    std::vector<int> expected_selection;   // checked when the result is not 0
    std::vector<std::string> expected_arguments;  // slot 1 onward afterwards
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.label; }

class SelectControllerGroups : public testing::TestWithParam<SelectionCase> {
protected:
    // memset clears every record, then each gets the default id 1 and names, so a record behind
    // g_group_count still holds id 1, which default_record_is_no_group relies on.
    void SetUp() override {
        memset(g_groups, 0, sizeof g_groups);
        // Records behind the filled ones keep the library's defaults.
        for (ControllerGroup& g : g_groups) {
            g.group_id = 1;
            snprintf(g.machine, sizeof g.machine, ".");
            snprintf(g.core_name, sizeof g.core_name, "Core1");
        }
        const SelectionCase& c = GetParam();
        // Only the first group_ids.size() records are filled, in the given order; that order is
        // the one "*" selects in, so {2, 1} selects 2 then 1.
        g_group_count = static_cast<int>(c.group_ids.size());
        for (size_t i = 0; i < c.group_ids.size(); ++i) g_groups[i].group_id = c.group_ids[i];
        // The strings live in storage_ for the whole test, so the table points at writable buffers
        // whose pointers the selection may move.
        storage_ = c.arguments;
        for (int i = 0; i < kArgumentSlots; ++i) g_arguments[i] = nullptr;
        // Static, so slot 0 stays valid after SetUp and EXPECT_STREQ can confirm it was left
        // alone.
        static char program[] = "qzadm";
        g_arguments[0] = program;
        for (size_t i = 0; i < storage_.size(); ++i) g_arguments[i + 1] = storage_[i].data();
    }
    // Resets what the entry reads and writes, so a failing case leaves nothing for the next one.
    void TearDown() override {
        for (char*& slot : g_arguments) slot = nullptr;
        g_group_count = 0;
        g_selected_count = 0;
    }
    std::vector<std::string> storage_;
};

TEST_P(SelectControllerGroups, SelectsGroupsAndEditsTheArguments) {
    const SelectionCase& c = GetParam();
    // The count excludes slot 0, as run_command passes count - 1 with &g_arguments[1]; the
    // returned count includes slot 0 again.
    int count = static_cast<int>(c.arguments.size());
    CaptureOutput out;
    int result = select_controller_groups(count, &g_arguments[1]);
    EXPECT_EQ(result, c.expected_result);
    EXPECT_EQ(out.text(), c.expected_output);
    if (result == 0) return;

    // Only the first g_selected_count numbers are compared, in the order they were selected.
    std::vector<int> selection(g_selected_groups, g_selected_groups + g_selected_count);
    EXPECT_EQ(selection, c.expected_selection);

    std::vector<std::string> left;
    // Remaining arguments sit in slots 1 to result - 1; a null there shows as "(null)" instead of
    // crashing the comparison.
    for (int i = 1; i < result; ++i) left.push_back(g_arguments[i] ? g_arguments[i] : "(null)");
    EXPECT_EQ(left, c.expected_arguments);
    EXPECT_STREQ(g_arguments[0], "qzadm");
    // Every slot behind the remaining arguments is empty.
    for (int i = result; i < kArgumentSlots; ++i) EXPECT_EQ(g_arguments[i], nullptr) << "slot " << i;
}

// Printed when several groups exist and no -cg names one.
const std::string kNoGroupGiven =
    "multiple controller groups and no controller group specified\n"
    "--controller-group or -cg option required\n";

// Trace of long_switch_and_rest_kept: -cg is found at index 1, "1" and "2" are read and "-d" stops
// the reading, so given is 2 and consumed 3. Then "-d" and "3" move down to indexes 1 and 2, and 6
// - 3 + 1 = 4 is returned. The last argument names each instance by its label, so labels must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectControllerGroups,
    testing::Values(
        // Help always runs once, on group number 0, whatever else is given.
        SelectionCase{"help", {1, 2}, {"-M", "-q", "-cg", "1", "-?"}, 6, "", {0},
                      {"-M", "-q", "-cg", "1", "-?"}},
        SelectionCase{"help_no_group_0", {5, 7}, {"-M", "-as", "-?"}, 4, "", {0},
                      {"-M", "-as", "-?"}},
        SelectionCase{"one_group_no_switch", {4}, {"-M", "-q"}, 3, "", {4}, {"-M", "-q"}},
        SelectionCase{"two_groups_no_switch", {1, 2}, {"-M", "-q"}, 0, kNoGroupGiven, {}, {}},
        SelectionCase{"one_number", {1, 2}, {"-M", "-q", "-cg", "1"}, 3, "", {1}, {"-M", "-q"}},
        SelectionCase{"numbers_in_given_order", {1, 2}, {"-M", "-q", "-cg", "2", "1"}, 3, "",
                      {2, 1}, {"-M", "-q"}},
        SelectionCase{"star_selects_all_in_table_order", {2, 1}, {"-M", "-qa", "-cg", "*"}, 3, "",
                      {2, 1}, {"-M", "-qa"}},
        SelectionCase{"long_switch_and_rest_kept", {1, 2},
                      {"-C", "--controller-group", "1", "2", "-d", "3"}, 4, "", {1, 2},
                      {"-C", "-d", "3"}},
        SelectionCase{"switch_before_command", {1, 2}, {"-cg", "1", "-M", "-q"}, 3, "", {1},
                      {"-M", "-q"}},
        SelectionCase{"only_first_switch_handled", {1, 2}, {"-M", "-cg", "1", "-cg", "2"}, 4, "",
                      {1}, {"-M", "-cg", "2"}},
        SelectionCase{"star_consumes_one_word", {1, 2}, {"-M", "-cg", "*", "1"}, 3, "", {1, 2},
                      {"-M", "1"}},
        SelectionCase{"star_after_number_is_left", {1, 2}, {"-M", "-cg", "1", "*"}, 3, "", {1},
                      {"-M", "*"}},
        SelectionCase{"number_conversion_like_percent_d", {1, 2}, {"-M", "-cg", "1x", "+2"}, 2, "",
                      {1, 2}, {"-M"}},
        SelectionCase{"duplicate", {1, 2}, {"-M", "-cg", "1", "1"}, 0,
                      "duplicate controller group 1\n", {}, {}},
        SelectionCase{"more_given_than_exist", {1, 2, 3}, {"-M", "-cg", "3", "2", "1", "2"}, 0,
                      "there were 4 controller groups specified and only 3 exist\n", {}, {}},
        // 2 is the first number that has a twin, 3 the first repeated one.
        SelectionCase{"first_number_with_a_twin", {1, 2, 3, 4}, {"-M", "-cg", "2", "3", "3", "2"},
                      0, "duplicate controller group 2\n", {}, {}},
        SelectionCase{"switch_last", {1, 2}, {"-M", "-q", "-cg"}, 0,
                      "no valid controller groups specified\n", {}, {}},
        SelectionCase{"switch_then_word", {1, 2}, {"-M", "-cg", "x"}, 0,
                      "no valid controller groups specified\n", {}, {}},
        SelectionCase{"absent_number", {1, 2}, {"-M", "-cg", "3"}, 0,
                      "controller group 3 is not present\n", {}, {}},
        // Only filled records count: record 1 still holds the default id 1.
        SelectionCase{"default_record_is_no_group", {5}, {"-M", "-cg", "1"}, 0,
                      "controller group 1 is not present\n", {}, {}},
        SelectionCase{"huge_number_is_clamped", {1, 2}, {"-M", "-cg", "99999999999"}, 0,
                      "controller group 2147483647 is not present\n", {}, {}},
        SelectionCase{"one_group_second_absent", {1}, {"-M", "-cg", "1", "2"}, 0,
                      "controller group 2 is not present\n", {}, {}},
        SelectionCase{"one_group_given_twice", {1}, {"-M", "-cg", "1", "1"}, 0,
                      "there were 2 controller groups specified and only 1 exist\n", {}, {}},
        SelectionCase{"nine_numbers_for_eight_groups", {1, 2, 3, 4, 5, 6, 7, 8},
                      {"-M", "-cg", "1", "2", "3", "4", "5", "6", "7", "8", "1"}, 0,
                      "there were 9 controller groups specified and only 8 exist\n", {}, {}},
        SelectionCase{"eight_groups_all", {8, 7, 6, 5, 4, 3, 2, 1},
                      {"-cg", "1", "2", "3", "4", "5", "6", "7", "8", "-M", "-q"}, 3, "",
                      {1, 2, 3, 4, 5, 6, 7, 8}, {"-M", "-q"}}),
    [](const testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.label); });

}  // namespace
