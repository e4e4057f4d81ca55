/*
 * Checks the query report's text helpers and its three listings. The size and percentage
 * formatters are compared with snprintf of the same values, also in rooms that cut the text, and a
 * '#' fill shows whether any byte past the room was written. DiskTextTest builds a small disk
 * table for the spare and member texts. ListingTest installs fake library and host operations,
 * fills a ConfigSnapshot with arrays, disks and controllers, runs the print_* listings under
 * CaptureOutput and searches the captured text. The fakes count their calls in globals that SetUp
 * resets, so a test can check how often the library and the host were asked.
 */
#include "report/query.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/capture_output.h"
#include "cli/entry.h"
#include "platform/host.h"
#include "platform/kx_api.h"
#include "support/scoped_fakes.h"

namespace {

// Formats into a buffer of the full kQueryTextRoom, so no text is ever cut here, and returns it as
// a std::string for EXPECT_EQ.
std::string sector_text(uint64_t sectors) {
    char text[kQueryTextRoom];
    format_sector_size(sectors, text, sizeof text);
    return text;
}

// Megabytes are decimal: 2048 sectors are 2048 * 512 = 1048576 bytes, 1.048576 MB, shown as
// "1.0MB"; 1953125 sectors are exactly 10^9 bytes, the first count shown in GB.
TEST(FormatSectorSize, UnitBoundaries) {
    const struct {
        uint64_t sectors;
        const char* text;
    } cases[] = {
        {0, "0.0MB"},
        {UINT64_C(1) << 63, "0.0MB"},
        {UINT64_MAX, "0.0MB"},
        {1, "0.0MB"},
        {2048, "1.0MB"},
        {1953124, "1000.0MB"},  // 999.99949 MB rounds up in the text only
        {1953125, "1.0GB"},     // exactly 1000 MB
        {UINT64_C(1953124900), "1000.0GB"},  // 999999.94 MB
        {UINT64_C(1953124990), "1.0TB"},     // 999999.99 MB is 1000000 in single precision
        {UINT64_C(1953125000), "1.0TB"},     // exactly 1000000 MB
        {UINT64_C(3907029168), "2.0TB"},
        {UINT64_C(4394531250), "2.2TB"},  // exactly 2.25 TB: a tie goes to the even tenth
        {UINT64_C(5371093750), "2.8TB"},  // exactly 2.75 TB
        {(UINT64_C(1) << 63) - 1, "4722366464.0TB"},  // the largest count: no overflow
    };
    // SCOPED_TRACE tags any failure with the sector count of the case being checked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sectors);
        EXPECT_EQ(sector_text(c.sectors), c.text);
    }
}

// A room of 4 holds three characters and the terminator, so "1.0GB" becomes "1.0".
TEST(FormatSectorSize, ShortRoomIsCutNotOverrun) {
    char text[4] = {'x', 'x', 'x', 'x'};
    format_sector_size(1953125, text, sizeof text);
    EXPECT_STREQ(text, "1.0");
    // Every room from one byte to one past the text cuts as snprintf does,
    // and nothing beyond the room is written.
    for (size_t room = 1; room <= 16; ++room) {
        char ours[24];
        memset(ours, '#', sizeof ours);
        // 3907029168 sectors are about 2000398.9 MB; a thousand times that is 2000.4 TB, an
        // 8-character text that rooms 1 to 9 cut and rooms 10 to 16 hold whole.
        format_sector_size(UINT64_C(3907029168) * 1000, ours, room);
        char theirs[24];
        snprintf(theirs, room, "%s", "2000.4TB");
        EXPECT_STREQ(ours, theirs) << room;
        // The byte just past the room must still be the '#' fill.
        EXPECT_EQ(ours[room], '#') << room;
    }
}

// The size against the C library's "%0.1f" of the same single-precision
// value: every tenth of a megabyte up to two gigabytes and past it, the
// texts of one to four whole digits around each unit's change, and rooms
// around the common text's length.
TEST(FormatSectorSize, AsTheFloatingPointFormatterWritesIt) {
    // The expected text: the count goes through double into a single-precision megabyte value, and
    // the unit is chosen by comparing that float, so 1953124990 sectors (999999.99 MB, which
    // becomes 1000000.0f) read as TB.
    const auto reference = [](uint64_t sectors, char* text, size_t room) {
        const float mb = static_cast<float>(static_cast<double>(static_cast<int64_t>(sectors)) * 512.0 / 1000000.0);
        if (mb < 1000.0f) return snprintf(text, room, "%0.1fMB", static_cast<double>(mb));
        if (mb < 1000000.0f) return snprintf(text, room, "%0.1fGB", static_cast<double>(mb / 1000.0f));
        return snprintf(text, room, "%0.1fTB", static_cast<double>(mb / 1000000.0f));
    };
    std::vector<uint64_t> counts;
    // Every 97th count below about 2 GB, so tenths of a megabyte are stepped through many times
    // over.
    for (uint64_t s = 1; s < 4200000; s += 97) counts.push_back(s);
    // 10 MB, 100 MB, 1000 MB (one GB), ... up to 1000 TB.
    for (uint64_t tens = 1; tens <= UINT64_C(10000000000); tens *= 10)
        for (uint64_t d = 0; d <= 600; ++d) counts.push_back(UINT64_C(1953125) * tens / 100 + d - 300);
    // The sequence 1, 4, 13, 40, ... grows roughly threefold per step and stops at the first value
    // at or above 2^63, so every count handed to the reference is below 2^63.
    for (uint64_t s = 1; s != 0 && s < (UINT64_C(1) << 63); s = s * 3 + 1) counts.push_back(s);
    for (uint64_t sectors : counts) {
        // Rooms 6 to 9 fall around the 5- to 8-character texts such as "1000.0MB"; kQueryTextRoom
        // holds every text whole.
        for (size_t room : {size_t{6}, size_t{7}, size_t{8}, size_t{9}, kQueryTextRoom}) {
            // One byte more than the largest room, so ours[room] stays inside the array when room
            // is kQueryTextRoom.
            char ours[kQueryTextRoom + 1];
            char theirs[kQueryTextRoom];
            memset(ours, '#', sizeof ours);
            format_sector_size(sectors, ours, room);
            reference(sectors, theirs, room);
            ASSERT_STREQ(ours, theirs) << sectors << " in " << room;
            ASSERT_EQ(ours[room], '#') << sectors << " in " << room;
        }
    }
}

// The percentage against the C library's "%05.2f" and "%-5.2f": ties on
// exact hundredths, values on either side of them, the largest float
// below 100, and what only the C library writes (negative, huge, NaN).
TEST(FormatTaskPercent, AsTheFloatingPointFormatterWritesIt) {
    // 0.125f and 0.375f are exact in binary, so their hundredths are true ties; 99.99999f lies
    // just below 100 and rounds up to six characters.
    std::vector<float> values = {0.0f, -0.0f, 0.005f, 0.015f, 0.125f, 0.375f, 42.5f, 99.995f,
                                 99.99999f, 100.0f, 5.5f, 1e14f, 1e15f, 3e38f, -1.5f,
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity()};
    // 80001 values, 0 to 100 in steps of 1/800, each near or on a hundredth.
    for (int i = 0; i <= 80000; ++i) values.push_back(static_cast<float>(i) / 800.0f);
    for (float v : values) {
        for (bool left : {false, true}) {
            char ours[kQueryTextRoom];
            char theirs[kQueryTextRoom];
            format_task_percent(v, 5, left, ours, sizeof ours);
            snprintf(theirs, sizeof theirs, left ? "%-5.2f" : "%05.2f", static_cast<double>(v));
            ASSERT_STREQ(ours, theirs) << v;
            // Rooms around the text's length cut it as snprintf does.
            for (size_t room : {size_t{6}, size_t{5}}) {  // longest first: `theirs` is cut in turn
                char cut[8];
                memset(cut, '#', sizeof cut);
                format_task_percent(v, 5, left, cut, room);
                // room - 1 is where the terminator falls when snprintf cuts.
                theirs[room - 1] = '\0';
                ASSERT_STREQ(cut, theirs) << v << " in " << room;
                ASSERT_EQ(cut[room], '#') << v << " in " << room;
            }
        }
    }
}

// Bit 0 is the write cache and bit 1 the read cache; 4 shows that higher bits are ignored and
// 0xFFFFFFFF that both low bits read as "RW".
TEST(DiskCacheText, FromTheTwoLowFeatureBits) {
    const struct {
        uint32_t features;
        const char* text;
    } cases[] = {{0, "NC"}, {1, "W "}, {2, "R "}, {3, "RW"}, {4, "NC"}, {0xFFFFFFFFu, "RW"}};
    for (const auto& c : cases) {
        DiskRecord disk{};
        disk.features = c.features;
        EXPECT_STREQ(disk_cache_text(&disk), c.text) << c.features;
    }
}

// Slots: Core number 0, Disk 3 "Normal", Disk 7 "Failed"; slot 3 carries
// number 9 but lies beyond disk_count.
class DiskTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_ = ConfigSnapshot{};
        set(0, "Core", 0, "Normal");
        set(1, "Disk", 3, "Normal");
        set(2, "Disk", 7, "Failed");
        set(3, "Disk", 9, "Normal");
        // Only slots 0 to 2 count; slot 3 is filled so that a lookup reaching past disk_count
        // would find number 9.
        s_.disk_count = 3;
    }
    void set(int slot, const char* type, int number, const char* state) {
        // snprintf bounds each copy by the field's size and always terminates it.
        snprintf(s_.disks[slot].type, sizeof s_.disks[slot].type, "%s", type);
        snprintf(s_.disks[slot].state, sizeof s_.disks[slot].state, "%s", state);
        s_.disks[slot].number = number;
    }
    ConfigSnapshot s_;
};

// The spare text needs a nonzero number carried by a "Disk" slot within disk_count; the state text
// accepts the Core slot's number 0 and pads the state to eight columns.
TEST_F(DiskTextTest, SpareAndMemberTexts) {
    const struct {
        int disk;
        const char* spare;
        const char* state;
    } cases[] = {
        {3, "3 ", "Normal  "},
        {7, "7 ", "Failed  "},
        {0, "missing", "Normal  "},  // number 0 is never shown as a disk; its state is
        {9, "missing", "missing"},   // beyond disk_count
        {5, "missing", "missing"},
        {-1, "missing", "missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disk);
        char text[kQueryTextRoom];
        spare_disk_text(&s_, c.disk, text, sizeof text);
        EXPECT_STREQ(text, c.spare);
        member_disk_state_text(&s_, c.disk, text, sizeof text);
        EXPECT_STREQ(text, c.state);
    }
}

// Library priorities 0 to 19 show as 10, higher ones as lower levels, and 91 and above, or a
// negative value, as 1.
TEST(TaskPriorityLevel, FromTheLibraryScale) {
    const struct {
        int32_t library;
        int level;
    } cases[] = {{0, 10}, {1, 10}, {10, 10}, {19, 10}, {20, 9},  {50, 6},
                 {90, 2}, {91, 1}, {99, 1}, {100, 1}, {1000, 1}, {-5, 1}};
    for (const auto& c : cases) EXPECT_EQ(task_priority_level(c.library), c.level) << c.library;
}

// The pad is (32 - length) / 2 with no trailing blanks: "x" and "ab" get 15, "None" gets 14, a
// 31-character name gets none and a longer one is printed whole.
TEST(ArrayNameField, CentredInThirtyTwoColumns) {
    const std::string dots = std::string(14, ' ') + "...";
    const struct {
        std::string name;
        std::string field;
    } cases[] = {
        {"", dots},
        {"NONE", dots},
        {"none", dots},
        {"None", std::string(14, ' ') + "None"},
        {"x", std::string(15, ' ') + "x"},
        {"ab", std::string(15, ' ') + "ab"},
        {std::string(31, 'n'), std::string(31, 'n')},
        {std::string(39, 'n'), std::string(39, 'n')},  // never a negative pad
    };
    for (const auto& c : cases) {
        char text[kQueryTextRoom];
        array_name_field(c.name.c_str(), text, sizeof text);
        EXPECT_EQ(std::string(text), c.field) << c.name;
    }
}

// "PhysicalDrive12" has 15 characters, so its first five are dropped; a shorter name is padded on
// the left to 10.
TEST(OsNameField, TenColumnsKeepingTheEnd) {
    const struct {
        const char* name;
        const char* field;
    } cases[] = {
        {"", "          "},
        {"Disk3", "     Disk3"},
        {"PhysDisk10", "PhysDisk10"},
        {"PhysicalDrive12", "calDrive12"},
    };
    for (const auto& c : cases) {
        char text[kQueryTextRoom];
        os_name_field(c.name, text, sizeof text);
        EXPECT_STREQ(text, c.field) << c.name;
    }
}

// A room too small for the field cuts it as snprintf cuts, writing
// nothing past the room.
TEST(ArrayTableFields, CutToTheirRoom) {
    const std::string names[] = {"", "x", "NONE", std::string(20, 'n'), "PhysicalDrive12"};
    for (const std::string& name : names) {
        char whole[kQueryTextRoom];
        array_name_field(name.c_str(), whole, sizeof whole);
        char whole_os[kQueryTextRoom];
        os_name_field(name.c_str(), whole_os, sizeof whole_os);
        // Room 0 writes nothing, so the expected string stays all '#'; comparing all 40 bytes also
        // proves nothing was written past the room.
        for (size_t room : {size_t{0}, size_t{1}, size_t{2}, size_t{6}, size_t{11}, size_t{17}, size_t{30}}) {
            std::string text(40, '#');
            std::string expected(40, '#');
            array_name_field(name.c_str(), text.data(), room);
            snprintf(expected.data(), room, "%s", whole);
            EXPECT_EQ(text, expected) << "name \"" << name << "\" room " << room;
            text.assign(40, '#');
            expected.assign(40, '#');
            os_name_field(name.c_str(), text.data(), room);
            snprintf(expected.data(), room, "%s", whole_os);
            EXPECT_EQ(text, expected) << "OS name \"" << name << "\" room " << room;
        }
    }
}

// The listings, on a small snapshot; the library and the host are fakes.
int os_device_calls = 0;
// Counts every call; number 2 fails, and any other number gets 32 bytes of 'Z' with no terminator.
int fake_os_device(ControllerGroup*, int number, char* name32) {
    ++os_device_calls;
    if (number == 2) return 0;  // fails: the name reads "none"
    memset(name32, 'Z', 32);    // a library that fills the whole buffer
    return 1;
}
// Returns success with a name that holds control characters.
int escaping_os_device(ControllerGroup*, int, char* name32) {
    snprintf(name32, 32, "Dis\x1b]0;k\a");
    return 1;
}
int system_directory_calls = 0;
// Always fails and counts its calls, so a test can see how many times the system directory was
// asked.
unsigned failing_system_directory(char*, unsigned) {
    ++system_directory_calls;
    return 0;
}

class ListingTest : public ::testing::Test {
protected:
    // The fakes go into the global kx_library and host::operations tables that the listings call
    // through.
    void SetUp() override {
        kx_library.KX_ApiArrayToOsDevice = fake_os_device;
        host::operations.system_directory = failing_system_directory;
        host::operations.system_volumes = host::system_directory_volume;
        host::operations.system_array_undetermined = host::stay_silent;
        // The counters are globals, so each test starts them from zero.
        os_device_calls = 0;
        system_directory_calls = 0;
        s_ = ConfigSnapshot{};
        request_ = QuerySelection{};
    }
    // Appends an array with one layout in NORMAL state, no task and "RW" cache, and returns that
    // layout for the test to adjust.
    ArrayLayout& add_array(int number, const char* type, uint32_t attributes) {
        ArrayRecord& a = s_.arrays[s_.array_count++];
        a.layout_count = 1;
        ArrayLayout& l = a.layouts[0];
        l.number = number;
        snprintf(l.raid_type, sizeof l.raid_type, "%s", type);
        snprintf(l.state, sizeof l.state, "NORMAL");
        snprintf(l.task_type, sizeof l.task_type, "NOT_ACTIVE");
        snprintf(l.cache, sizeof l.cache, "RW");
        l.attributes = attributes;
        return l;
    }
    // Lists the arrays that request_ selects and returns only what that listing printed.
    std::string list_arrays() {
        CaptureOutput capture;
        print_array_list(&s_, &request_);
        return capture.text();
    }

    ConfigSnapshot s_;
    QuerySelection request_;

private:
    ScopedFakes fakes_;
};

// Array 1 is hidden, array 3 is not, and array 5 is absent from the snapshot.
TEST_F(ListingTest, HiddenArrayAsksNobodyAndFullBufferStaysBounded) {
    add_array(1, "RAID1", kAttrHidden);
    add_array(3, "RAID0", 0);
    request_.arrays[0] = 1;
    request_.arrays[1] = 3;
    request_.arrays[2] = 5;
    request_.array_count = 3;
    const std::string out = list_arrays();
    EXPECT_EQ(os_device_calls, 1);  // array 3 only
    // The host's system directory is asked once for the whole listing, not once per array.
    EXPECT_EQ(system_directory_calls, 1);
    // A hidden array shows "Hidden" in the OS name column instead of a device name.
    EXPECT_NE(out.find(" 1   RAID1     Hidden No  NORMAL"), std::string::npos) << out;
    // 31 of the 32 bytes the library wrote are kept; the field shows the last 10.
    EXPECT_NE(out.find(" 3   RAID0 ZZZZZZZZZZ No  NORMAL"), std::string::npos) << out;
    EXPECT_NE(out.find("array 5 is not a valid array\n"), std::string::npos);

    // The detail view prints the full 31-character name that the table column cuts to 10.
    request_.verbose = 1;
    const std::string detail = list_arrays();
    EXPECT_NE(detail.find("      OS Name: .......... " + std::string(31, 'Z') + "\n"), std::string::npos);
}

// The five by eight grid claims 40 members; the 32 slots hold four full groups of eight, and the
// test expects four tables.
TEST_F(ListingTest, GridBeyondTheElementSlotsShowsOnlyExistingSlots) {
    ArrayLayout& l = add_array(1, "RAID10", 0);
    l.first_count = 5;
    l.second_count = 8;  // 40 members claimed, 32 slots exist
    request_.arrays[0] = 1;
    request_.array_count = 1;
    request_.verbose = 1;
    const std::string out = list_arrays();
    size_t tables = 0, rows = 0;
    for (size_t at = out.find("RAID1   Disk"); at != std::string::npos; at = out.find("RAID1   Disk", at + 1))
        ++tables;
    for (size_t at = out.find("missing"); at != std::string::npos; at = out.find("missing", at + 1)) ++rows;
    EXPECT_EQ(tables, 4u);
    // The snapshot has no disks, so both texts of each slot read "missing": 32 slots give 64.
    EXPECT_EQ(rows, 2u * 32u);  // disk text and state text of each existing slot
}

// Disk 4 exists only as a Core record and disk 6 not at all; both are reported after the listing's
// dashed line.
TEST_F(ListingTest, DiskNumbersWithoutARecordAreReportedInTheList) {
    snprintf(s_.disks[0].type, sizeof s_.disks[0].type, "Core");
    s_.disks[0].number = 4;
    s_.disk_count = 1;
    request_.disks[0] = 4;  // only a Core record carries it
    request_.disks[1] = 6;
    request_.disk_count = 2;
    CaptureOutput capture;
    print_disk_list(&s_, &request_);
    const std::string out = capture.text();
    EXPECT_NE(out.find("---------------\ndisk 4 invalid\ndisk 6 invalid\n"), std::string::npos) << out;
}

// Position 1 is at controller_count and so outside the snapshot; the output follows the request's
// order, the missing one first.
TEST_F(ListingTest, ControllerPositionsOutsideTheSnapshot) {
    s_.controller_count = 1;
    snprintf(s_.controllers[0].model, sizeof s_.controllers[0].model, "QZ-4000");
    s_.controllers[0].serial_number = 0xabcdef;
    request_.controllers[0] = 1;
    request_.controllers[1] = 0;
    request_.controller_count = 2;
    CaptureOutput capture;
    print_controller_list(&s_, &request_);
    const std::string out = capture.text();
    // The serial number is printed in hex, 0xabcdef as "abcdef".
    EXPECT_NE(out.find("controller 1 not found\n  0    QZ-4000            abcdef   0   0x0000 0x0000 \n"),
              std::string::npos)
        << out;
}

// Texts from the controller reach the terminal only as printable
// characters: each control character shows as "?".
TEST_F(ListingTest, ControllerTextsShowControlCharactersAsQuestionMarks) {
    // Replaces the counting fake so the OS name also carries control characters.
    kx_library.KX_ApiArrayToOsDevice = escaping_os_device;
    snprintf(add_array(1, "RAID1", 0).display_name, sizeof(ArrayLayout::display_name), "\x1b[31mRED\a");
    request_.arrays[0] = 1;
    request_.array_count = 1;
    s_.controller_count = 1;
    ControllerRecord& c = s_.controllers[0];
    snprintf(c.model, sizeof c.model, "QZ\x7f");
    snprintf(c.bios_version, sizeof c.bios_version, "2.1\r");
    request_.controllers[0] = 0;
    request_.controller_count = 1;
    DiskRecord& d = s_.disks[0];
    d.number = 1;
    snprintf(d.type, sizeof d.type, "Disk");
    snprintf(d.model, sizeof d.model, "M\x01");
    snprintf(d.serial_number, sizeof d.serial_number, "S\x1f");
    snprintf(d.firmware, sizeof d.firmware, "F\n");
    s_.disk_count = 1;
    request_.disks[0] = 1;
    request_.disk_count = 1;

    // All four listings write into one capture; the last runs with verbose set, adding the array
    // detail.
    std::string out;
    {
        CaptureOutput capture;
        print_controller_list(&s_, &request_);
        print_disk_list(&s_, &request_);
        print_array_list(&s_, &request_);
        request_.verbose = 1;
        print_array_list(&s_, &request_);
        out = capture.text();
    }
    for (const char* shown : {"QZ?", "2.1?\n", "M?  ", "S?\n", "F? ", "Dis?]0;k?", "?[31mRED?",
                              "Array name: .......... \"?[31mRED?\"", "OS Name: .......... Dis?]0;k?\n"})
        EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
    // Every captured byte must be a newline or a printable character from 0x20 up, 0x7f excluded.
    for (char c : out) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f)) << static_cast<int>(c);
}

}  // namespace

// A disk line is put together field by field; each must come out as the
// line's printf format writes it: widths as minimums, texts never cut,
// negative numbers, empty and overlong texts.
TEST_F(ListingTest, DiskLineMatchesItsFormat) {
    const struct {
        int number, controller, channel;
        const char* state;
        const char* type;
        const char* model;
        const char* firmware;
        const char* serial;
    } cases[] = {
        {1, 0, 0, "Online", "Disk", "QZ-7200", "1.0", "S1"},
        {-7, -1, 12, "", "Spare", "", "", ""},
        {123456, 123, -45, "Rebuilding1", "Disk123", "ABCDEFGHIJKLMNO", "FW-0123456789-0123456789-012345",
         "0123456789ABCDE"},
        {2147483647, -2147483647 - 1, 9, "Offline", "Disk", "M", "12345678", "SERIAL-NUMBER"},
    };
    for (const auto& c : cases) {
        // A fresh snapshot per case: sizes of zero print "0.0MB", features of zero print "NC".
        s_ = ConfigSnapshot{};
        DiskRecord& d = s_.disks[0];
        d.number = c.number;
        d.controller = c.controller;
        d.channel = c.channel;
        snprintf(d.state, sizeof d.state, "%s", c.state);
        snprintf(d.type, sizeof d.type, "%s", c.type);
        snprintf(d.model, sizeof d.model, "%s", c.model);
        snprintf(d.firmware, sizeof d.firmware, "%s", c.firmware);
        snprintf(d.serial_number, sizeof d.serial_number, "%s", c.serial);
        s_.disk_count = 1;
        request_.disks[0] = c.number;
        request_.disk_count = 1;
        CaptureOutput capture;
        print_disk_list(&s_, &request_);
        const std::string out = capture.text();
        char expected[512];
        // The whole line as its printf format would write it, empty columns and fixed texts ("-",
        // " off ") included.
        snprintf(expected, sizeof expected,
                 "%-4d %-8s %-7s %-12s %-7s %7s %7s %7s %s %s %s %1d:%1d  %-15s %-8s %-s\n", c.number,
                 c.state, c.type, "", "", "0.0MB", "0.0MB", "0.0MB", "-", "NC", " off ", c.controller,
                 c.channel, c.model, c.firmware, c.serial);
        // Searching back from the next-to-last byte skips the final newline and finds where the
        // last line starts; if there is only one line, rfind gives npos and adding 1 wraps to 0,
        // the whole output.
        const size_t line = out.rfind('\n', out.size() - 2) + 1;
        EXPECT_EQ(out.substr(line), expected) << c.number;
    }
}
