/*
 * Tests the manage command at three levels: argument parsing into a ManageRequest, the option
 * table's order and dispatch, and the whole command against fake library and host calls. The parse
 * tests fill the global snapshot with a fixed fixture in SetUp, reset it in TearDown, and call
 * parse_manage_arguments through a helper that puts "-M" first and captures what is printed. The
 * command tests make the configuration read return empty text and then call manage_command, which
 * fills the same global snapshot. The last test counts fake begin and end calls to check how long
 * the command view stays open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/capture_output.h"
#include "cli/entry.h"
#include "array/create.h"
#include "array/delete.h"
#include "manage/manage.h"
#include "model/options.h"
#include "model/reading_view.h"
#include "manage/operation_table.h"
#include "manage/report_operations.h"
#include "manage/request.h"
#include "manage/array_operations.h"
#include "manage/disk_operations.h"
#include "manage/firmware.h"
#include "model/config_parser.h"
#include "platform/kx_api.h"
#include "support/scoped_fakes.h"

namespace {

// Writes the type and a "Normal" state with snprintf, which cuts to the field size and always ends
// with a null; number is the disk number the parser matches, not the slot index (slot 4 holds disk
// 12).
void set_disk(ConfigSnapshot& s, int slot, const char* type, int number) {
    snprintf(s.disks[slot].type, sizeof s.disks[slot].type, "%s", type);
    snprintf(s.disks[slot].state, sizeof s.disks[slot].state, "Normal");
    s.disks[slot].number = number;
}

// One controller; disk slots: Core 0, Disk 1, Disk 2, Unknown 3, Disk 12;
// arrays 1 and 2.
void fill_fixture(ConfigSnapshot& s) {
    // Assigns a fresh snapshot first, so counts and records left by an earlier test cannot leak
    // into this one.
    s = ConfigSnapshot{};
    s.controller_count = 1;
    s.controllers[0].number = 0;
    set_disk(s, 0, "Core", 0);
    set_disk(s, 1, "Disk", 1);
    set_disk(s, 2, "Disk", 2);
    // The Unknown record is still listed as a disk by -qa (disks 1, 2, 3, 12); only the Core
    // record is left out.
    set_disk(s, 3, "Unknown", 3);
    set_disk(s, 4, "Disk", 12);
    s.disk_count = 5;
    s.array_count = 2;
    s.arrays[0].layout_count = 1;
    s.arrays[0].layouts[0].number = 1;
    s.arrays[1].layout_count = 1;
    s.arrays[1].layouts[0].number = 2;
}

// result is what the parser or command returned (1 accepted, 0 refused in these tests), output is
// everything printed meanwhile.
struct Parsed {
    int result;
    std::string output;
    ManageRequest request;
};

// Element 0 is "-M", as the command expects; storage must outlive arguments because each char*
// points into a string's own buffer.
Parsed parse(const std::vector<std::string>& words) {
    std::vector<std::string> storage{"-M"};
    storage.insert(storage.end(), words.begin(), words.end());
    std::vector<char*> arguments;
    for (std::string& w : storage) arguments.push_back(w.data());
    Parsed p{};
    // The parser looks disks, arrays and controllers up in the snapshot this points at, which
    // SetUp filled with the fixture.
    p.request.snapshot = &g_snapshot;
    CaptureOutput capture;
    p.result = parse_manage_arguments(static_cast<int>(arguments.size()), arguments.data(), &p.request);
    p.output = capture.text();
    return p;
}

class ManageParseTest : public ::testing::Test {
protected:
    void SetUp() override { fill_fixture(g_snapshot); }
    void TearDown() override { g_snapshot = ConfigSnapshot{}; }
};

struct RejectCase {
    std::vector<std::string> words;
    const char* output;
};

// Every parse rule that refuses the command line: the one message, result 0.
TEST_F(ManageParseTest, RefusedCommandLinesPrintTheirOneMessage) {
    // Each row is the words after -M and the exact text printed. Some show check order: a
    // 33-character name ending in a newline is refused for its control character, not its length,
    // and each missing disk gets its own line before the refusal. "-p high" prints the same
    // message as a bare -p.
    const RejectCase cases[] = {
        {{"-as", "-?"}, "bad argument\n-M -as >-?< \n"},
        {{"-a", "1", "-x", "2"}, "bad argument\n-M -a 1 >-x< 2 \n"},
        {{"-a", "1", "-a", "2", "-h"}, "duplicate argument <-a>\n"},
        {{"-d", "1", "--disk", "2"}, "duplicate argument <--disk>\n"},
        {{"-as", "-rs"}, "only one command at a time please\n"},
        {{"-qa", "-as"}, "only one command at a time please\n"},
        {{"-h", "-ca", "rw"}, "only one command at a time please\n"},
        {{"-a", "1", "-qa"}, "don't supply array numbers with -qa option\n"},
        {{"-d", "1", "-qa"}, "don't supply disk numbers with -qa option\n"},
        {{"-a"}, "-a or --array missing array list\n"},
        {{"-ct"}, "-ct or --controller missing controller list\n"},
        {{"-d"}, "-d or --disk missing disk list\n"},
        {{"-sg", "-l"}, "-l or --log-number missing log number\n"},
        {{"-a", "-h"}, "no arrays specified\n"},
        {{"-d", "-id"}, "no disks specified\n"},
        {{"-sg", "-l", "-d", "1"}, "no log specified\n"},
        {{"-a", "10", "-h"}, "invalid array number 10\n"},
        {{"-a", "0", "-h"}, "invalid array number 0\n"},
        {{"-a", "9", "-h"}, "invalid array number 9\n"},
        {{"-a", "-1", "-h"}, "invalid array number -1\n"},
        {{"-a", "1", "2x"}, "invalid array number 2x\n"},
        {{"-ct", "10"}, "controller number, bad argument <10>\n"},
        {{"-d", "100", "-id"}, "disk number, bad argument <100>\n"},
        {{"-d", "7", "-id"}, "disk 7 not found\n"},
        {{"-d", "7", "0", "8", "-id"}, "disk 7 not found\ndisk 0 not found\ndisk 8 not found\n"},
        {{"-sg", "-d", "1", "-l", "6"}, "SMART logs go from 0-5, <6> is not valid.\n"},
        {{"-sg", "-d", "1", "-l", "100"}, "log number, bad argument <100>\n"},
        {{"-sg", "-d", "1", "-at", "-l", "0"},
         "can't supply attributes and log number in single SMART command\n"},
        {{"-sg", "-d", "1", "-l", "0", "-at"},
         "can't supply attributes and log number in single SMART command\n"},
        {{"-ca"}, "missing cache options <nc,r,w,rw>\n"},
        {{"-ca", "RW"}, "cache option not one of <nc,r,w,rw>\n"},
        {{"-cd"}, "missing disk cache options <nc,r,w,rw>\n"},
        {{"-cd", "x"}, "disk cache option not one of <nc,r,w,rw>\n"},
        {{"-t"}, "missing task options <pause,resume,remove>\n"},
        {{"-t", "stop"}, "task option not one of <pause,resume,remove>\n"},
        {{"-sam"}, "missing disk acoustic management options <on,off>\n"},
        {{"-sam", "On"}, "disk acoustic managment option not one of <on,off>\n"},
        {{"-spm"}, "missing disk power management options <on,off>\n"},
        {{"-spm", "1"}, "disk power managment option not one of <on,off>\n"},
        {{"-sa"}, "missing scan array option, must be one of <on,off>\n"},
        {{"-sa", "yes"}, "bad scan array option, must be one of <on,off>\n"},
        {{"-sp"}, "missing SMART polling option <on,off>\n"},
        {{"-sp", "OFF"}, "SMART polling argument must be either <on> or <off>\n"},
        {{"-p"}, "missing priority\n"},
        {{"-p", "high"}, "missing priority\n"},
        {{"-p", "0", "-a", "1"}, "Priority must be between 1 and 10, with 10 being the highest\n"},
        {{"-p", "11", "-a", "1"}, "Priority must be between 1 and 10, with 10 being the highest\n"},
        {{"-p", "0010", "-a", "1"}, "priority, bad argument <0010>\n"},
        {{"-p", "5x", "-a", "1"}, "priority, bad argument <5x>\n"},
        {{"-n"}, "missing array name\n"},
        {{"-n", "abcdefghijklmnopqrstuvwxyz012345", "-a", "1"},
         "array name limited to 31 characters <abcdefghijklmnopqrstuvwxyz012345>\n"},
        {{"-n", "a^b", "-a", "1"}, "character ^ not allowed in name string\n"},
        {{"-n", "\x1b[31mRED\a", "-a", "1"}, "control characters are not allowed in name string\n"},
        {{"-n", "a\x7f", "-a", "1"}, "control characters are not allowed in name string\n"},
        {{"-n", "abcdefghijklmnopqrstuvwxyz012345\n", "-a", "1"},
         "control characters are not allowed in name string\n"},
        {{"-f"}, "missing flash filename\n"},
    };
    // The joined words go into the trace, so a failure names its command line.
    for (const RejectCase& c : cases) {
        std::string line;
        for (const std::string& w : c.words) line += w + " ";
        SCOPED_TRACE(line);
        const Parsed p = parse(c.words);
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(p.output, c.output);
    }
}

// One entry more than kManageMaxDisks or kManageMaxControllers is refused, and the message gives
// the limit (64 and 8).
TEST_F(ManageParseTest, ListsLongerThanTheirRoomAreRefused) {
    std::vector<std::string> disks{"-id", "-d"};
    for (int i = 0; i < kManageMaxDisks + 1; ++i) disks.push_back("1");
    EXPECT_EQ(parse(disks).output, "disk list holds at most 64 disks\n");

    std::vector<std::string> controllers{"-f", "x", "-ct"};
    for (int i = 0; i < kManageMaxControllers + 1; ++i) controllers.push_back("0");
    EXPECT_EQ(parse(controllers).output, "controller list holds at most 8 controllers\n");

    // Seven log numbers overflow the six-entry list; the length check fires before anything is
    // said about the repeated 0.
    std::vector<std::string> logs{"-sg", "-d", "1", "-l", "0", "1", "2", "3", "4", "5", "0"};
    EXPECT_EQ(parse(logs).output, "log number list holds at most 6 log numbers\n");

    std::vector<std::string> full_logs{"-sg", "-d", "1", "-l", "0", "1", "2", "3", "4", "5"};
    EXPECT_EQ(parse(full_logs).request.log_count, 6);

    // A name as long as kFlashFileNameRoom is refused and one a character shorter is kept whole,
    // so the room includes the terminating null.
    std::string long_name(kFlashFileNameRoom, 'f');
    EXPECT_EQ(parse({"-f", long_name}).output, "flash filename limited to 511 characters\n");
    const Parsed fits = parse({"-f", long_name.substr(1)});
    EXPECT_EQ(fits.result, 1);
    EXPECT_EQ(std::string(fits.request.flash_file_name), long_name.substr(1));
}

// -qa replaces an earlier operation (-as here) with query_operation and clears an earlier -v; a -v
// after it still counts. Arrays come from each array's first layout number, 1 and 2.
TEST_F(ManageParseTest, QueryAllFillsEveryListAndReplacesTheOperation) {
    Parsed p = parse({"-v", "-as", "-qa"});
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(p.output, "");
    EXPECT_EQ(p.request.operation, query_operation);
    EXPECT_EQ(p.request.verbose, 0);  // -qa clears an earlier -v
    ASSERT_EQ(p.request.array_count, 2);
    EXPECT_EQ(p.request.arrays[0], 1);
    EXPECT_EQ(p.request.arrays[1], 2);
    ASSERT_EQ(p.request.disk_count, 4);  // the Core record is left out, snapshot order
    EXPECT_EQ((std::vector<int>(p.request.disks, p.request.disks + 4)), (std::vector<int>{1, 2, 3, 12}));
    ASSERT_EQ(p.request.controller_count, 1);
    EXPECT_EQ(p.request.controllers[0], 0);

    EXPECT_EQ(parse({"-qa", "-v"}).request.verbose, 1);

    // Controllers given before -qa: a warning, and the query still runs.
    p = parse({"-ct", "3", "-qa"});
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.output, "don't supply controller numbers with -qa option\n");
    EXPECT_EQ(p.request.controller_count, 1);
    EXPECT_EQ(p.request.controllers[0], 0);
}

// "*" on -d lists disks in reverse snapshot order, while -qa lists them forward; "*" on -l gives
// all six logs 0 to 5.
TEST_F(ManageParseTest, StarSelectsAll) {
    Parsed p = parse({"-q", "-d", "*", "-a", "*", "-ct", "*"});
    ASSERT_EQ(p.result, 1);
    // Disks from the last record to the first.
    EXPECT_EQ((std::vector<int>(p.request.disks, p.request.disks + p.request.disk_count)),
              (std::vector<int>{12, 3, 2, 1}));
    EXPECT_EQ(p.request.array_count, 2);
    EXPECT_EQ(p.request.controller_count, 1);

    p = parse({"-sg", "-d", "1", "-l", "*"});
    EXPECT_EQ((std::vector<int>(p.request.log_numbers, p.request.log_numbers + p.request.log_count)),
              (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ManageParseTest, ListsEndAtTheFirstWordAndKeepTheirOrder) {
    // Lists stop at the next switch word and keep the order given; "01" is taken as disk 1.
    Parsed p = parse({"-a", "2", "1", "-d", "12", "01", "-q", "-ct", "0"});
    ASSERT_EQ(p.result, 1) << p.output;
    EXPECT_EQ((std::vector<int>(p.request.arrays, p.request.arrays + p.request.array_count)),
              (std::vector<int>{2, 1}));
    EXPECT_EQ((std::vector<int>(p.request.disks, p.request.disks + p.request.disk_count)),
              (std::vector<int>{12, 1}));
    EXPECT_EQ(p.request.operation, query_operation);

    // An empty -ct list is no error.
    p = parse({"-ct", "-q"});
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.request.controller_count, 0);
}

TEST_F(ManageParseTest, OptionArgumentsLandInTheRequest) {
    // A value of -1 in acoustic, power or smart_poll means the option was not given; the rows show
    // cache_mode is kCacheReadWrite unless -ca or -cd sets it, and task_op and scan_array are 0.
    struct Case {
        std::vector<std::string> words;
        ManageOperation operation;
        uint32_t cache_mode;
        uint32_t task_op;
        int scan_array, acoustic, power, smart_poll;
    };
    // "nc" gives cache mode 0, and "wr" is accepted by -cd as well as "rw".
    const Case cases[] = {
        {{"-ca", "nc"}, cache_array_operation, 0, 0, 0, -1, -1, -1},
        {{"-ca", "r"}, cache_array_operation, kCacheRead, 0, 0, -1, -1, -1},
        {{"-cd", "w"}, cache_disk_operation, kCacheWrite, 0, 0, -1, -1, -1},
        {{"-cd", "wr"}, cache_disk_operation, kCacheReadWrite, 0, 0, -1, -1, -1},
        {{"-t", "pause"}, task_operation, kCacheReadWrite, kTaskPause, 0, -1, -1, -1},
        {{"-t", "resume"}, task_operation, kCacheReadWrite, kTaskResume, 0, -1, -1, -1},
        {{"-t", "remove"}, task_operation, kCacheReadWrite, kTaskRemove, 0, -1, -1, -1},
        {{"-sa", "on"}, scan_array_operation, kCacheReadWrite, 0, 1, -1, -1, -1},
        {{"-sam", "off"}, set_acoustic_operation, kCacheReadWrite, 0, 0, 0, -1, -1},
        {{"-spm", "on"}, set_power_operation, kCacheReadWrite, 0, 0, -1, 1, -1},
        {{"-sp", "off"}, smart_poll_operation, kCacheReadWrite, 0, 0, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0] + " " + c.words[1]);
        const Parsed p = parse(c.words);
        ASSERT_EQ(p.result, 1);
        EXPECT_EQ(p.request.operation, c.operation);
        EXPECT_EQ(p.request.cache_mode, c.cache_mode);
        EXPECT_EQ(p.request.task_op, c.task_op);
        EXPECT_EQ(p.request.scan_array, c.scan_array);
        EXPECT_EQ(p.request.acoustic, c.acoustic);
        EXPECT_EQ(p.request.power, c.power);
        EXPECT_EQ(p.request.smart_poll, c.smart_poll);
    }
}

// The typed priority 1..10 (10 highest) maps to a library value where lower is higher: 10 gives 1,
// 9 gives 20, 5 gives 60, 2 gives 90, 1 gives 99. "010" is read as 10, though "0010" is refused.
TEST_F(ManageParseTest, PriorityIsPassedInTheLibraryScale) {
    const struct {
        const char* typed;
        int library;
    } cases[] = {{"10", 1}, {"9", 20}, {"5", 60}, {"2", 90}, {"1", 99}, {"010", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const Parsed p = parse({"-p", c.typed, "-a", "1"});
        ASSERT_EQ(p.result, 1);
        EXPECT_EQ(p.request.priority, c.library);
    }
    // With no -p the request carries 1, the same value as a typed 10.
    EXPECT_EQ(parse({"-a", "1", "-h"}).request.priority, 1);  // the default
}

// An empty name is accepted and stored as "", and 31 characters are kept in full; 32 are refused.
TEST_F(ManageParseTest, NameKeepsUpTo31Characters) {
    Parsed p = parse({"-n", "", "-a", "1"});
    ASSERT_EQ(p.result, 1);
    EXPECT_STREQ(p.request.name, "");
    const std::string longest(31, 'n');
    p = parse({"-n", longest, "-a", "1"});
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(std::string(p.request.name), longest);
}

// -f alone picks controller 0 only because the snapshot holds exactly one controller.
TEST_F(ManageParseTest, FlashDefaultsToTheOnlyController) {
    Parsed p = parse({"-f", "image.qzf"});
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(p.request.operation, flash_firmware);
    ASSERT_EQ(p.request.controller_count, 1);
    EXPECT_EQ(p.request.controllers[0], 0);
    EXPECT_STREQ(p.request.flash_file_name, "image.qzf");

    // A list given before -f stands; one given after replaces the default.
    p = parse({"-ct", "3", "-f", "image.qzf"});
    EXPECT_EQ((std::vector<int>(p.request.controllers, p.request.controllers + p.request.controller_count)),
              (std::vector<int>{3}));
    p = parse({"-f", "image.qzf", "-ct", "2"});
    EXPECT_EQ((std::vector<int>(p.request.controllers, p.request.controllers + p.request.controller_count)),
              (std::vector<int>{2}));

    // With two controllers -f picks none; TearDown resets this change.
    g_snapshot.controller_count = 2;
    p = parse({"-f", "image.qzf"});
    EXPECT_EQ(p.request.controller_count, 0);
}

// -at adds the single log number kSmartAttributesLog in place of a -l list.
TEST_F(ManageParseTest, AttributesStandForLogSix) {
    const Parsed p = parse({"-sg", "-d", "1", "-at"});
    ASSERT_EQ(p.result, 1);
    ASSERT_EQ(p.request.log_count, 1);
    EXPECT_EQ(p.request.log_numbers[0], kSmartAttributesLog);
}

// The switches keep their place in the option listing; a new switch may
// stand anywhere among them.
TEST(ManageOptionTable, ListsTheSwitchesInTheirOrder) {
    const std::vector<std::string> order = {
        "-q",  "-qa", "-as", "-rs", "-ags", "-rgs", "-ca", "-cd", "-cs", "-ce",  "-cbs", "-cbe", "-gs",
        "-p",  "-id", "-ptr", "-rcv", "-rsc", "-h", "-uh", "-n",  "-a",  "-ct",  "-d",   "-v",   "-b",
        "-ras", "-t", "-ul", "-sg", "-l",  "-at", "-f",  "-spm", "-sam", "-gpm", "-gam", "-sa",  "-sp"};
    // next moves on only when a row matches the next expected switch, so rows not in the list are
    // skipped; the check fails only if two listed switches swap places.
    size_t next = 0;
    for (int i = 0; i < kManageOptionRowCount && next < order.size(); ++i)
        if (kManageOptionRows[i].short_switch == order[next]) ++next;
    EXPECT_EQ(next, order.size()) << "out of order from " << order[next];
}

// Each switch is found by both its forms, refused when given twice, and
// dispatched to its own row; the lists and modifiers, which the parser
// takes, have no handler.
TEST(ManageOptionTable, EverySwitchIsFoundOnceAndDispatchedByItsRow) {
    // These switches are consumed by the parser itself, so their rows have no handler and
    // manage_operation_row returns null for their codes.
    const std::set<std::string> parser_switches = {"-qa", "-a", "-ct", "-d", "-v", "-l", "-at"};
    for (int i = 0; i < kManageOperationCount; ++i) {
        const ManageOperationRow& row = kManageOperations[i];
        SCOPED_TRACE(row.option.short_switch);
        // kManageOptionRows and kManageOperations are kept in the same order, row for row.
        EXPECT_STREQ(kManageOptionRows[i].short_switch, row.option.short_switch);
        CaptureOutput capture;
        // Clears the record of seen switches so the short form is found fresh; the long form
        // looked up right after is then reported as kOptionDuplicate, showing both forms map to
        // the same option.
        clear_seen_options();
        EXPECT_EQ(option_lookup(&kManageOptionTable, row.option.short_switch), row.option.code);
        EXPECT_EQ(option_lookup(&kManageOptionTable, row.option.long_switch), kOptionDuplicate);
        EXPECT_NE(row.option.code, kManageOptionTable.no_match);
        const bool parser_switch = parser_switches.count(row.option.short_switch) > 0;
        EXPECT_EQ(row.handler == nullptr, parser_switch);
        EXPECT_EQ(manage_operation_row(row.option.code), parser_switch ? nullptr : &row);
    }
}

// The command as the entry calls it, on a group whose configuration text
// is empty.
int empty_config(ControllerGroup*, char* buffer, int size, int, int, int) {
    // Stands in for KX_ApiGetCoreConfigString: returns 1 with empty text, and leaves a zero-size
    // buffer untouched.
    if (size > 0) buffer[0] = '\0';
    return 1;
}

class ManageCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each command test reads an empty configuration, so manage_command runs on whatever the
        // empty text parses to.
        kx_library.KX_ApiGetCoreConfigString = empty_config;
    }

    // Unlike parse, the snapshot is not set here; manage_command fills g_snapshot from the
    // configuration read itself.
    Parsed run(std::vector<std::string> words) {
        std::vector<std::string> storage{"-M"};
        storage.insert(storage.end(), words.begin(), words.end());
        std::vector<char*> arguments;
        for (std::string& w : storage) arguments.push_back(w.data());
        Parsed p{};
        CaptureOutput capture;
        p.result = manage_command(&g_snapshot, static_cast<int>(arguments.size()), arguments.data());
        p.output = capture.text();
        return p;
    }

private:
    ScopedFakes fakes_;
};

TEST_F(ManageCommandTest, HelpListsTheSwitches) {
    CaptureOutput capture;
    print_manage_help();
    const std::string output = capture.text();
    // rfind with position 0 can only match at the start, so this checks the help begins with the
    // title block.
    EXPECT_EQ(output.rfind("\nqzadm -M\n\n    MANAGE\n    ------\n\n", 0), 0u);
    EXPECT_NE(output.find("        -sg -d <list> {-l <log_number=0..5> | -at}\n"), std::string::npos);
}

TEST_F(ManageCommandTest, QualifiersAlonePrintTheOptionTable) {
    // Only a qualifier and no operation: the command prints the option table and returns 1.
    const Parsed p = run({"-v"});
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.output.rfind("-q   --query                   - Lists information for specific "
                             "controllers, disks, and\n                                 arrays\n",
                             0),
              0u)
        << p.output;
}

TEST_F(ManageCommandTest, DispatchesTheSelectedOperation) {
    // A bare -q has nothing to list and is refused with 0; a rescan call that returns 0 makes the
    // command print its failure and return 0.
    Parsed p = run({"-q"});
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.output, "no controllers, arrays, or disks supplied try -qa instead\n");

    kx_library.KX_ApiRescan = [](ControllerGroup*, int, int) { return 0; };
    p = run({"-rsc"});
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.output, "rescan failure\n");

    // The bad word is still reported when an operation was already chosen.
    p = run({"-rsc", "-x"});
    EXPECT_EQ(p.output, "bad argument\n-M -rsc >-x< \n");
}

// The views the host holds open, counted by fake begin and end calls.
int g_open_views = 0;
int g_views_at_rescan = -1;

// The entry opens a view when manage_asks_query is true; each case does the same, runs the
// command, then ends the view. Listings leave one view open, other operations end it first, so the
// rescan fake must see zero views.
TEST_F(ManageCommandTest, TheCommandViewLastsOnlyThroughAListing) {
    host::operations.begin_reading_view = [] { ++g_open_views; };
    host::operations.end_reading_view = [] { --g_open_views; };
    kx_library.KX_ApiRescan = [](ControllerGroup*, int, int) {
        g_views_at_rescan = g_open_views;
        return 1;
    };
    const struct {
        std::vector<std::string> words;
        bool asks_query;
        int open_after;  // views still open once the command returned
    } cases[] = {
        {{"-qa"}, true, 1},
        {{"--query", "-a", "1"}, true, 1},
        {{"-rsc"}, false, 0},
        // A name that spells -qa makes the entry open the view; the
        // operation is then no listing and ends it before its calls.
        {{"-n", "-qa", "-a", "1"}, true, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> storage{"-M"};
        storage.insert(storage.end(), c.words.begin(), c.words.end());
        std::vector<char*> arguments;
        for (std::string& w : storage) arguments.push_back(w.data());
        const int count = static_cast<int>(arguments.size());
        EXPECT_EQ(manage_asks_query(count, arguments.data()), c.asks_query) << c.words[0];
        // Reset per case so counts from one case cannot pass the next.
        g_open_views = 0;
        g_views_at_rescan = -1;
        if (c.asks_query) begin_command_view();
        run(c.words);
        EXPECT_EQ(g_open_views, c.open_after) << c.words[0];
        if (g_views_at_rescan >= 0) {
            EXPECT_EQ(g_views_at_rescan, 0) << c.words[0];
        }
        // Called even when the command already ended the view or none was opened; the count must
        // still end at zero in every case.
        end_command_view();
        EXPECT_EQ(g_open_views, 0) << c.words[0];
    }
}

}  // namespace
