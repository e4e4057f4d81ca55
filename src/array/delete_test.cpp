/*
 * Tests delete_command against fake library and host functions. A fake configuration string
 * describes the disks and arrays. Fake delete and initialize calls record their arguments and
 * return queued results. A fake host makes array 3 the system array. Each case writes its input to
 * a temporary file that becomes standard input, runs the command with its output captured, and
 * compares the result, the printed text and the recorded calls. The shared Fake is reset before
 * every case, so no case sees another's queued results or calls.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "support/capture_output.h"
#include "array/create.h"
#include "array/delete.h"
#include "manage/manage.h"
#include "cli/entry.h"
#include "model/snapshot.h"
#include "platform/host.h"
#include "platform/inquiry.h"
#include "platform/kx_api.h"
#include "support/scoped_fakes.h"

namespace {

// Builds one array record in the configuration-string format: the id is 0x7000 plus the number,
// the name is ARRAY_<number>, the lock count goes after "RC:" and the single element's disk id
// comes last. For example, array_record(3, 4, "RAID0", 1, 0x1002) yields "LD: 3 … ID: 0x7004 NM:
// ARRAY_4 … RC: 1 … ID: 0x1002".
std::string array_record(int ld, int number, const char* type, int lock_count, uint64_t disk_id) {
    char text[600];
    snprintf(text, sizeof text,
             "LD: %d ST: NORMAL ID: 0x%x NM: ARRAY_%d OSN: x RT: 0 HD: %d "
             "SI: 0x100000 1ST: 1 2ND: 1 CA: RW TY: %s GE: 0x0 TPST: x TPSI: x TPC: 0.0 "
             "TP: 0 TTY: NOT_ACTIVE TST: x DS: 0 PRE: 0 AT: 0x0 RC: %d CF: 0x0 CT: 0x0 DP: none "
             "LE: 0 RT: 0 HD: 2 ID: 0x%" PRIx64 " SO: 0x0 SS: 0x0 DO: 0x0 DS: 0x0 ",
             ld, 0x7000 + number, number, number, type, lock_count, disk_id);
    return text;
}

// Disk 2 (id 0x1002) behind a "Core" entry with the same id; arrays 1 and 2
// ordinary, 3 the system array (see the fake host), 4 locked, 5 LEGACY on
// disk 2, 6 LEGACY on a disk id that no disk has.
std::string default_config() {
    // The "Core" entry comes first and carries the same id as DISK_2, so the initialize call can
    // only name DISK_2 if disk_name_by_id skips core slots.
    std::string text =
        "PD: 0 TY: Core ST: x ID: 0x1002 NM: CORE CD: 0 CH: 0 RT: 0 HD: 30 FE: 0x0 GS: N "
        "SI: 0x0 LS: 0x0 TS: 0x0 MO: M SN: S FW: F PT: 0x0 "
        "PD: 1 TY: Disk ST: NORMAL ID: 0x1002 NM: DISK_2 CD: 0 CH: 0 RT: 0 HD: 2 FE: 0x0 GS: N "
        "SI: 0x0 LS: 0x0 TS: 0x0 MO: M SN: S FW: F PT: 0x0 ";
    text += array_record(0, 1, "RAID5", 0, 0x1002);
    text += array_record(1, 2, "RAID1", 0, 0x1002);
    text += array_record(2, 3, "RAID1", 0, 0x1002);
    text += array_record(3, 4, "RAID0", 1, 0x1002);
    text += array_record(4, 5, "LEGACY", 0, 0x1002);
    text += array_record(5, 6, "LEGACY", 0, 0x4444);
    // "Done:" ends the string; the all_of_none case uses it alone as a configuration with no
    // arrays.
    return text + "Done:";
}

// Shared state read and written by the fake library functions; SetUp and each case assign a fresh
// Fake.
struct Fake {
    std::string config;
    std::deque<int> delete_results;  // 1 once these run out
    std::deque<int> init_results;
    std::vector<std::string> calls;  // "delete ARRAY_1 1 0 0 1", "init DISK_2 1 0 0 1"
};
Fake fake;

// Pops the next queued result. An empty queue gives 1, which the cases treat as success, so only
// failures need queuing.
int next_result(std::deque<int>& results) {
    if (results.empty()) return 1;
    const int r = results.front();
    results.pop_front();
    return r;
}

// Hands out the configuration text, cut to the caller's buffer size, and reports success.
int fake_config_string(ControllerGroup*, char* buffer, int size, int, int, int) {
    snprintf(buffer, static_cast<size_t>(size), "%s", fake.config.c_str());
    return 1;
}

// Formats a call as "fn name count a4 a5 a6". A null name prints as "(null)", and " wrong-group"
// is appended for any group other than g_groups[0], so a call to the wrong group breaks the calls
// comparison.
std::string call_text(const char* fn, ControllerGroup* g, int count, const char* name, int a4,
                      int a5, int a6) {
    char text[200];
    snprintf(text, sizeof text, "%s %s %d %d %d %d%s", fn, name ? name : "(null)", count, a4, a5,
             a6, g == &g_groups[0] ? "" : " wrong-group");
    return text;
}

int fake_delete(ControllerGroup* g, int count, const void* layout, int a4, int a5, int a6) {
    // The library reads the array's name from the start of the layout.
    const auto* l = static_cast<const ArrayLayout*>(layout);
    fake.calls.push_back(call_text("delete", g, count, l->device_name, a4, a5, a6));
    return next_result(fake.delete_results);
}

int fake_initialize(ControllerGroup* g, int count, const char* name, int a4, int a5, int a6) {
    fake.calls.push_back(call_text("init", g, count, name, a4, a5, a6));
    return next_result(fake.init_results);
}

// A host whose system volume sits on the unit that presents array 3.
unsigned fake_system_directory(char* path, unsigned room) {
    snprintf(path, room, "C:\\Windows\\System32");
    // 19 is the length of the path just written.
    return 19;
}
int fake_volume_scsi_address(const char*, host::ScsiAddress* address) {
    *address = host::ScsiAddress{2, 0, 3, 0};
    return 1;
}
int fake_port_inquiry(int, uint8_t* buffer, size_t room, size_t* returned) {
    const InquiryUnit units[] = {{0, 0, 3, 0, "VELMONTA", "Array 03"}};
    *returned = build_inquiry_data(1, units, 1, buffer, room);
    // Nonzero only when some inquiry data was built.
    return *returned != 0;
}

class DeleteTest : public ::testing::Test {
protected:
    // Installs every fake before any case runs; each case then only swaps the configuration, the
    // queues and the input.
    void SetUp() override {
        fake = Fake{};
        fake.config = default_config();
        kx_library.KX_ApiGetCoreConfigString = fake_config_string;
        kx_library.KX_ApiDeleteLogicalDevice = fake_delete;
        kx_library.KX_ApiInitializePhysicalDevice = fake_initialize;
        host::operations.system_directory = fake_system_directory;
        // The real volume lookup is kept so that the fake system directory flows through it into
        // the address lookup.
        host::operations.system_volumes = host::system_directory_volume;
        host::operations.volume_scsi_address = fake_volume_scsi_address;
        host::operations.scsi_port_inquiry_data = fake_port_inquiry;
        // Per process: ctest runs the tests of this fixture in parallel.
        input_path_ = testing::TempDir() + "delete_test_input." + std::to_string(getpid());
    }
    void TearDown() override {
        // Points stdin back at /dev/null before the input file is removed, so nothing is left
        // reading a deleted file.
        EXPECT_NE(freopen("/dev/null", "r", stdin), nullptr);
        remove(input_path_.c_str());
    }

    // Standard input holds exactly `input` (no line ending added).
    void feed(const std::string& input) {
        // Binary mode writes the bytes exactly, with no line-ending translation; empty input gives
        // an empty file, which the command sees as the end of input.
        FILE* f = fopen(input_path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(input.data(), 1, input.size(), f);
        fclose(f);
        // The command's confirmation questions read from stdin, so they now read this file.
        ASSERT_NE(freopen(input_path_.c_str(), "r", stdin), nullptr);
    }

    // args is taken by value so data() yields writable char pointers that live until the call
    // returns; argv ends with a null pointer.
    int run(std::vector<std::string> args, std::string* out) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        CaptureOutput capture;
        // The count excludes the terminating null pointer.
        const int result = delete_command(&g_snapshot, static_cast<int>(args.size()), argv.data());
        *out = capture.text();
        return result;
    }

private:
    ScopedFakes fakes_;
    std::string input_path_;
};

// One scenario: arguments, standard input, expected output, result and calls, plus queued library
// results. no_arrays swaps the configuration for "Done:" alone.
struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string output;  // "<help>" stands for the whole help text
    int result;
    std::vector<std::string> calls;
    std::deque<int> delete_results = {};
    std::deque<int> init_results = {};
    bool no_arrays = false;
};

// The exact prompt for array 1. The expected outputs put "\n" before it because the command prints
// a blank line first whenever it asks.
const std::string kAsk = "\nDelete Array 1, are you sure?(YES,NO):  ";
// 79 characters fill the 80-byte answer room with no line ending. With k79 + "YES\n", the first
// read gets the x's, the tail "YES\n" is read and discarded, array 1 is refused and array 2 then
// meets the end of input.
const std::string k79 = std::string(79, 'x');

// Queued results are consumed in call order. In legacy_init_saves_failed_delete, init {1} succeeds
// for array 5 while delete {0, 0} fails for both ARRAY_5 and ARRAY_1, so only array 1 reports a
// failure. A LEGACY array's init is always expected before its delete.
const std::vector<Case> kCases = {
    // Arguments.
    {"unknown_argument", {"-a", "1", "-x"}, "", "No array argument specified.\n\n<help>", 0, {}},
    {"array_missing_list", {"-a"}, "", "-a or --array missing array list\n", 0, {}},
    {"three_digits", {"-a", "100"}, "", "no arrays specified\n", 0, {}},
    // Anything but a number of at most two digits ends the list and is read as a switch.
    {"long_number_ends_list", {"-a", "1", "100", "-na"}, "", "No array argument specified.\n\n<help>", 0, {}},
    {"empty_number", {"-a", ""}, "", "no arrays specified\n", 0, {}},
    {"no_ask_alone", {"-na"}, "", "missing array argument\n", 0, {}},
    {"all_of_none", {"-a", "*"}, "", "missing array argument\n", 0, {}, {}, {}, true},
    // Without asking.
    {"list_then_no_ask", {"-a", "1", "2", "-na"}, "", "deleting array 1\ndeleting array 2\n", 1,
     {"delete ARRAY_1 1 0 0 1", "delete ARRAY_2 1 0 0 1"}},
    {"no_ask_then_list", {"--no-ask", "--array", "1", "2"}, "", "deleting array 1\ndeleting array 2\n", 1,
     {"delete ARRAY_1 1 0 0 1", "delete ARRAY_2 1 0 0 1"}},
    {"later_list_replaces", {"-a", "1", "-a", "2", "-na"}, "", "deleting array 2\n", 1,
     {"delete ARRAY_2 1 0 0 1"}},
    {"not_found", {"-a", "9", "-na"}, "", "can't find array 9\n", 0, {}},
    {"system_array_skipped", {"-a", "3", "1", "-na"}, "",
     "skipping array 3, can't delete system array from qzadm, use bios\ndeleting array 1\n", 1,
     {"delete ARRAY_1 1 0 0 1"}},
    {"locked", {"-a", "4", "-na"}, "",
     "array 4 is locked by an application and cannot be deleted\ntry unmounting any file systems that may be using it\n",
     0, {}},
    {"delete_fails", {"-a", "1", "2", "-na"}, "",
     "deleting array 1\ndelete array failure array 1\ndeleting array 2\n", 1,
     {"delete ARRAY_1 1 0 0 1", "delete ARRAY_2 1 0 0 1"}, {0, 1}},
    {"all_arrays", {"-a", "*", "-na"}, "",
     "deleting array 1\ndeleting array 2\n"
     "skipping array 3, can't delete system array from qzadm, use bios\n"
     "array 4 is locked by an application and cannot be deleted\ntry unmounting any file systems that may be using it\n"
     "deleting array 5\ndeleting array 6\n",
     1,
     {"delete ARRAY_1 1 0 0 1", "delete ARRAY_2 1 0 0 1", "init DISK_2 1 0 0 1",
      "delete ARRAY_5 1 0 0 1", "init (null) 1 0 0 1", "delete ARRAY_6 1 0 0 1"}},
    // LEGACY: either call succeeding is enough.
    {"legacy_init_saves_failed_delete", {"-a", "5", "1", "-na"}, "",
     "deleting array 5\ndeleting array 1\ndelete array failure array 1\n", 1,
     {"init DISK_2 1 0 0 1", "delete ARRAY_5 1 0 0 1", "delete ARRAY_1 1 0 0 1"}, {0, 0}, {1}},
    {"legacy_delete_saves_failed_init", {"-a", "5", "-na"}, "", "deleting array 5\n", 1,
     {"init DISK_2 1 0 0 1", "delete ARRAY_5 1 0 0 1"}, {1}, {0}},
    {"legacy_both_fail", {"-a", "5", "-na"}, "", "deleting array 5\ndelete array failure array 5\n", 0,
     {"init DISK_2 1 0 0 1", "delete ARRAY_5 1 0 0 1"}, {0}, {0}},
    {"legacy_disk_unknown", {"-a", "6", "-na"}, "", "deleting array 6\n", 1,
     {"init (null) 1 0 0 1", "delete ARRAY_6 1 0 0 1"}},
    // Confirmation.
    {"answer_YES", {"-a", "1"}, "YES\n", "\n" + kAsk + "deleting array 1\n", 1, {"delete ARRAY_1 1 0 0 1"}},
    {"answer_yes", {"-a", "1"}, "yes\n", "\n" + kAsk + "deleting array 1\n", 1, {"delete ARRAY_1 1 0 0 1"}},
    {"answer_YES_crlf", {"-a", "1"}, "YES\r\n", "\n" + kAsk + "deleting array 1\n", 1, {"delete ARRAY_1 1 0 0 1"}},
    {"answer_YES_without_newline", {"-a", "1"}, "YES", "\n" + kAsk + "deleting array 1\n", 1, {"delete ARRAY_1 1 0 0 1"}},
    {"answer_Yes", {"-a", "1"}, "Yes\n", "\n" + kAsk, 0, {}},
    {"answer_y", {"-a", "1"}, "y\n", "\n" + kAsk, 0, {}},
    {"answer_YESS", {"-a", "1"}, "YESS\n", "\n" + kAsk, 0, {}},
    {"answer_empty_line", {"-a", "1"}, "\n", "\n" + kAsk, 0, {}},
    {"end_of_input", {"-a", "1"}, "", "\n" + kAsk, 0, {}},
    {"each_array_asked", {"-a", "1", "2"}, "no\nYES\n",
     "\n" + kAsk + "\nDelete Array 2, are you sure?(YES,NO):  deleting array 2\n", 1,
     {"delete ARRAY_2 1 0 0 1"}},
    {"number_twice_handled_twice", {"-a", "1", "1"}, "YES\nyes\n",
     "\n" + kAsk + "deleting array 1\n" + kAsk + "deleting array 1\n", 1,
     {"delete ARRAY_1 1 0 0 1", "delete ARRAY_1 1 0 0 1"}},
    // The tail of an overlong line is not the next answer; the line after it is.
    {"long_line_tail_not_an_answer", {"-a", "1", "2"}, k79 + "YES\n",
     "\n" + kAsk + "\nDelete Array 2, are you sure?(YES,NO):  ", 0, {}},
    {"line_after_long_line_answers", {"-a", "1", "2"}, k79 + "YES\nYES\n",
     "\n" + kAsk + "\nDelete Array 2, are you sure?(YES,NO):  deleting array 2\n", 1,
     {"delete ARRAY_2 1 0 0 1"}},
    {"exactly_79_then_newline", {"-a", "1", "2"}, k79 + "\nYES\n",
     "\n" + kAsk + "\nDelete Array 2, are you sure?(YES,NO):  deleting array 2\n", 1,
     {"delete ARRAY_2 1 0 0 1"}},
    // Refusals come before the question.
    {"locked_not_asked", {"-a", "4", "1"}, "YES\n",
     "\narray 4 is locked by an application and cannot be deleted\ntry unmounting any file systems that may be using it\n" +
         kAsk + "deleting array 1\n",
     1, {"delete ARRAY_1 1 0 0 1"}},
};

// The help is captured once and checked for its first line, so that "<help>" in expected outputs
// can be replaced by the real text.
TEST_F(DeleteTest, Cases) {
    std::string help;
    {
        CaptureOutput capture;
        print_delete_help();
        help = capture.text();
    }
    ASSERT_EQ(help.rfind("qzadm -D\n", 0), 0u);

    // Each case resets the Fake and feeds new input, so neither queued results nor unread input
    // carry over to the next case.
    for (const Case& c : kCases) {
        fake = Fake{};
        fake.config = c.no_arrays ? "Done:" : default_config();
        fake.delete_results = c.delete_results;
        fake.init_results = c.init_results;
        feed(c.input);
        std::string expected = c.output;
        const size_t at = expected.find("<help>");
        // 6 is the length of "<help>".
        if (at != std::string::npos) expected.replace(at, 6, help);
        std::string out;
        // Each expectation is tagged with the case name, since every case runs inside one test.
        EXPECT_EQ(run(c.args, &out), c.result) << c.name;
        EXPECT_EQ(out, expected) << c.name;
        EXPECT_EQ(fake.calls, c.calls) << c.name;
    }
}

// Checks that each synopsis and example line appears somewhere in the help, without fixing its
// order or the rest of the text.
TEST_F(DeleteTest, HelpSynopsis) {
    CaptureOutput capture;
    print_delete_help();
    const std::string out = capture.text();
    for (const char* line :
         {"qzadm -D\n", "DELETE\n------\n", "       Long form:\n",
          "              --delete --array <list> [--no-ask] [--controller-group <group number>]\n",
          "       Short form:\n", "              -D -a <list> [-na] [-cg <group number>]\n",
          "qzadm -D --array 1 2\n", "qzadm -D --array *\n"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line;
    }
}

}  // namespace
