/*
 * Checks parse_config_text against texts built by the record helpers: which slot or table a record
 * lands in, which fields it writes or leaves alone, how abandoned, short and unknown records are
 * skipped while the rest stays in step, which malformed records return 0 and what they print, and
 * how records beyond the tables are read but not kept. Each test gets a freshly value-initialized
 * snapshot and a reset os_size_limit_mb. Many tests preset fields first, because a parse resets
 * only the three counts and not the tables.
 */
#include "model/config_parser.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "model/config_numbers.h"
#include "model/queries.h"
#include "support/capture_output.h"
#include "support/config_texts.h"

namespace {

class ConfigParse : public ::testing::Test {
protected:
    void SetUp() override {
        snapshot = std::make_unique<ConfigSnapshot>();
        // Saved here and put back in TearDown, since a controller's MX: can raise this global and
        // the raise would carry into later tests.
        saved_limit = os_size_limit_mb;
        os_size_limit_mb = kDefaultOsSizeLimitMb;
    }
    void TearDown() override { os_size_limit_mb = saved_limit; }

    // Parses `text` and keeps what was printed in `output`.
    int parse(const std::string& text) {
        CaptureOutput capture;
        // The string's size bounds the parse, whether or not a NUL follows it.
        int result = parse_config_text(snapshot.get(), text.data(), text.size());
        output = capture.text();
        return result;
    }

    // Slots follow the record's PD: number, not the order of records, so disk(5) can hold data
    // while disk_count is 3.
    const DiskRecord& disk(int slot) const { return snapshot->disks[slot]; }
    const ArrayLayout& layout(int array, int index = 0) const {
        return snapshot->arrays[array].layouts[index];
    }

    // Shared by every parse within a test, so a second parse starts from the first one's table
    // contents.
    std::unique_ptr<ConfigSnapshot> snapshot;
    std::string output;
    uint32_t saved_limit = 0;
};

TEST_F(ConfigParse, EmptyTextGivesEmptySnapshot) {
    // Nonzero counts beforehand show that the parse itself sets them to 0.
    snapshot->disk_count = 5;
    snapshot->array_count = 2;
    snapshot->controller_count = 1;
    EXPECT_EQ(parse(""), 1);
    EXPECT_EQ(snapshot->controller_count, 0);
    EXPECT_EQ(snapshot->disk_count, 0);
    EXPECT_EQ(snapshot->array_count, 0);
    EXPECT_EQ(output, "");
}

TEST_F(ConfigParse, DoneEndsTheReadEvenWithMoreText) {
    // The second disk record and the bare "PD: 99" after Done: are never looked at, so the count
    // stays 1 and nothing is printed.
    EXPECT_EQ(parse(disk_record(0, 1) + "Done: " + disk_record(1, 2) + "PD: 99"), 1);
    EXPECT_EQ(snapshot->disk_count, 1);
    EXPECT_EQ(output, "");
}

TEST_F(ConfigParse, ControllerRecordWithBusName) {
    // BN:'s caret-quoted value keeps its blank and loses the carets, and it lands on the
    // controller read after the CO: record.
    EXPECT_EQ(parse("BufferSize: 4096 CO: 0 GE: 1 NM: x BN: ^PCI bus 3^ " + controller_record(7)), 1);
    ASSERT_EQ(snapshot->controller_count, 1);
    const ControllerRecord& c = snapshot->controllers[0];
    EXPECT_EQ(c.number, 7);
    EXPECT_STREQ(c.model, "QZ-8");
    EXPECT_EQ(c.serial_number, 0x1234abcdu);
    EXPECT_STREQ(c.bios_version, "BIOS 1.2");
    EXPECT_STREQ(c.bus_name, "PCI bus 3");
    EXPECT_EQ(c.port_count, 8);
    EXPECT_EQ(c.pci_vendor_id, 0x1b4b);  // kept as 16 bits
    EXPECT_EQ(c.pci_device_id, 0x9230);
}

TEST_F(ConfigParse, FullDiskRecord) {
    // Slot 4 comes from the PD: number while disk_count counts the one record read.
    EXPECT_EQ(parse(disk_record(4, 12, "Disk", "^Disk 12^")), 1);
    EXPECT_EQ(snapshot->disk_count, 1);
    const DiskRecord& d = disk(4);
    EXPECT_STREQ(d.type, "Disk");
    EXPECT_STREQ(d.state, "NORMAL");
    EXPECT_EQ(d.id, 0x104u);
    EXPECT_STREQ(d.device_name, "Disk 12");
    EXPECT_EQ(d.controller, 1);
    EXPECT_EQ(d.channel, 2);
    EXPECT_EQ(d.rt, 3);
    EXPECT_EQ(d.number, 12);
    EXPECT_EQ(d.features, 5u);
    EXPECT_EQ(d.global_spare, 1);
    EXPECT_EQ(d.size_sectors, 0x1000u);
    EXPECT_EQ(d.largest_free_sectors, 0x800u);
    EXPECT_EQ(d.free_sectors, 0x900u);
    EXPECT_STREQ(d.model, "WD Blue");
    EXPECT_STREQ(d.serial_number, "S123");
    EXPECT_STREQ(d.firmware, "01.0");
    EXPECT_EQ(d.port_type, 0x21u);
}

TEST_F(ConfigParse, ArrayLayoutWithElementsAndSpares) {
    std::string text = array_record(0, 3, "ARR3") + element_record(0, 1) + element_record(1, 2, "Fail") +
                       "PA: 0 RT: 1 HD: 2 ID: 0x3 " + spare_record(5) + spare_record(6);
    // The PA: path record between the elements and the spares is read without closing the layout:
    // both spares after it still join it.
    EXPECT_EQ(parse(text), 1);
    ASSERT_EQ(snapshot->array_count, 1);
    EXPECT_EQ(snapshot->arrays[0].layout_count, 1);
    const ArrayLayout& l = layout(0);
    EXPECT_STREQ(l.device_name, "ARR3");
    EXPECT_EQ(l.rt, 4);
    EXPECT_EQ(l.number, 3);
    EXPECT_EQ(l.id, 0xa3u);
    EXPECT_EQ(l.size_sectors, 0x2000u);
    EXPECT_EQ(l.first_count, 1);
    EXPECT_EQ(l.second_count, 2);
    EXPECT_STREQ(l.cache, "WB");
    EXPECT_STREQ(l.state, "NORMAL");
    EXPECT_STREQ(l.raid_type, "RAID1");
    EXPECT_EQ(l.ge, 3u);
    EXPECT_STREQ(l.task_state, "IDLE");
    EXPECT_STREQ(l.task_substate, "NONE");
    EXPECT_FLOAT_EQ(l.task_percent, 12.5f);
    EXPECT_EQ(l.task_priority, 50);
    EXPECT_STREQ(l.task_type, "NOT_ACTIVE");
    EXPECT_STREQ(l.task_status, "Not active");
    EXPECT_EQ(l.distributed_spare, 1);
    EXPECT_EQ(l.pre, 2);
    EXPECT_EQ(l.attributes, 0x200u);
    EXPECT_EQ(l.lock_count, 3);
    EXPECT_EQ(l.copy_from_id, 0xc1u);
    EXPECT_EQ(l.copy_to_id, 0xc2u);
    EXPECT_STREQ(l.display_name, "My data");

    const ElementRecord& e1 = l.elements[1];
    EXPECT_EQ(e1.rt, 5);
    EXPECT_EQ(e1.disk_number, 2);
    EXPECT_EQ(e1.disk_id, 0xd2u);
    EXPECT_EQ(e1.start_offset, 0x40u);
    EXPECT_EQ(e1.size_sectors, 0x1000u);
    EXPECT_EQ(e1.disk_offset, 0x80u);
    EXPECT_EQ(e1.ds, 9u);
    EXPECT_STREQ(e1.error, "Fail");
    EXPECT_EQ(l.elements[0].disk_number, 1);

    ASSERT_EQ(l.spare_count, 2);
    EXPECT_EQ(l.spares[0].rt, 6);
    EXPECT_EQ(l.spares[0].disk_number, 5);
    EXPECT_EQ(l.spares[0].disk_id, 0xe5u);
    EXPECT_EQ(l.spares[1].disk_number, 6);
}

TEST_F(ConfigParse, MissingTaskStatusTagDropsTheTokenInItsPlace) {
    std::string text = array_record(0, 1);
    // "TST: ^Not active^" is 17 characters; keeping only the value puts it where the TST: tag is
    // expected.
    text.replace(text.find("TST: ^Not active^"), 17, "^Not active^");
    // Preset, since tables are not cleared, to show the field is left as it was rather than
    // emptied.
    strcpy(snapshot->arrays[0].layouts[0].task_status, "earlier");
    EXPECT_EQ(parse(text), 1);
    EXPECT_STREQ(layout(0).task_status, "earlier");
    // A later field still read shows the record stayed in step.
    EXPECT_EQ(layout(0).distributed_spare, 1);
}

TEST_F(ConfigParse, ElementErrorIsEmptiedWhenAbsent) {
    // Both errors are preset, so element records without an error value must empty them.
    strcpy(snapshot->arrays[0].layouts[0].elements[0].error, "Fail");
    strcpy(snapshot->arrays[0].layouts[0].elements[1].error, "Fail");
    // Element 1 is the last record: the text's end empties its error too.
    EXPECT_EQ(parse(array_record(0, 1) + element_record(0, 1) + element_record(1, 2)), 1);
    EXPECT_STREQ(layout(0).elements[0].error, "");
    EXPECT_STREQ(layout(0).elements[1].error, "");
}

TEST_F(ConfigParse, UnknownTypeWordAbandonsTheDiskRecord) {
    // "Spare" is no type: the record is skipped, uncounted, and the disk
    // record after it is still read.
    const std::string short_spare = "PD: 0 TY: Spare ST: NORMAL ID: 0x1 NM: X ";
    EXPECT_EQ(parse(short_spare + disk_record(1, 2)), 1);
    EXPECT_EQ(snapshot->disk_count, 1);
    EXPECT_EQ(disk(1).number, 2);
    // Nothing of the abandoned record lands in slot 0; the fresh snapshot's empty strings remain.
    EXPECT_STREQ(disk(0).type, "");
    EXPECT_STREQ(disk(0).device_name, "");
}

TEST_F(ConfigParse, AbandonedFullDiskRecordIsNotTakenForAController) {
    // The skipped record's own "CD: 1 CH: 2" must not open a controller
    // record (which would fail at "CH:" and lose everything behind it).
    EXPECT_EQ(parse(disk_record(0, 1, "Spare") + disk_record(1, 2) + array_record(0, 1)), 1);
    EXPECT_EQ(output, "");
    EXPECT_EQ(snapshot->controller_count, 0);
    EXPECT_EQ(snapshot->disk_count, 1);
    EXPECT_EQ(disk(1).number, 2);
    EXPECT_EQ(snapshot->array_count, 1);
}

TEST_F(ConfigParse, MissingTypeTagAbandonsTheDiskRecord) {
    // XX: where TY: is expected abandons the record just as an unknown type word does.
    EXPECT_EQ(parse("PD: 0 XX: " + disk_record(1, 2)), 1);
    EXPECT_EQ(snapshot->disk_count, 1);
    EXPECT_EQ(disk(1).number, 2);
}

TEST_F(ConfigParse, EveryTypeWordIsAccepted) {
    EXPECT_EQ(parse(disk_record(0, 1, "Disk") + disk_record(1, 2, "Unknown") + disk_record(2, 3, "Legacy") +
                    disk_record(3, 4, "Core")),
              1);
    EXPECT_EQ(snapshot->disk_count, 4);
    EXPECT_STREQ(disk(3).type, "Core");
}

TEST_F(ConfigParse, ShortDiskRecordIsCountedAndKeepsTheRestOfItsSlot) {
    // Preset so the test shows that a short record writes only the fields it carries and leaves
    // number and model as they were.
    snapshot->disks[2].number = 42;
    strcpy(snapshot->disks[2].model, "old model");
    EXPECT_EQ(parse(short_disk_record(2, "SHORT") + disk_record(3, 7)), 1);
    EXPECT_EQ(snapshot->disk_count, 2);
    EXPECT_STREQ(disk(2).device_name, "SHORT");
    EXPECT_EQ(disk(2).id, 0x77u);
    EXPECT_EQ(disk(2).number, 42);
    EXPECT_STREQ(disk(2).model, "old model");
    EXPECT_EQ(disk(3).number, 7);
}

TEST_F(ConfigParse, ShortDiskRecordAtTheEndOfTheText) {
    // The text ends right after the NM: value; the record still counts and the parse returns 1.
    EXPECT_EQ(parse("PD: 2 TY: Disk ST: NORMAL ID: 0x77 NM: LAST"), 1);
    EXPECT_EQ(snapshot->disk_count, 1);
    EXPECT_STREQ(disk(2).device_name, "LAST");
}

TEST_F(ConfigParse, AfterAShortDiskOnlyDiskArrayElementSpareOrDoneOpenRecords) {
    // "CO:" can't open a record here: it and its values are dropped one by
    // one, so no bus name is kept.
    EXPECT_EQ(parse(short_disk_record(0, "A") + "CO: 0 GE: 0 NM: a BN: bus " + controller_record(0)), 1);
    // Only the first token after a short record is restricted: once "CO:" is dropped any record
    // may open again, so the later controller record is read, but BN: was never read as a bus
    // record.
    EXPECT_EQ(snapshot->controller_count, 1);
    EXPECT_STREQ(snapshot->controllers[0].bus_name, "");

    // An array record right after a short disk still opens.
    EXPECT_EQ(parse(short_disk_record(0, "A") + array_record(0, 1)), 1);
    EXPECT_EQ(snapshot->array_count, 1);

    // Done: right after a short disk ends the read, so only the short disk is counted.
    EXPECT_EQ(parse(short_disk_record(0, "A") + "Done: " + disk_record(1, 1)), 1);
    EXPECT_EQ(snapshot->disk_count, 1);
}

TEST_F(ConfigParse, DiskSlotsFollowPdNumbersWhileTheCountCountsRecords) {
    EXPECT_EQ(parse(disk_record(0, 10) + disk_record(1, 11) + disk_record(5, 15)), 1);
    EXPECT_EQ(snapshot->disk_count, 3);
    EXPECT_EQ(disk(5).number, 15);
    // find_disk_index looks up a disk number; 11 sits in slot 1.
    EXPECT_EQ(find_disk_index(snapshot.get(), 11), 1);
    EXPECT_EQ(find_disk_index(snapshot.get(), 15), -1);  // slot 5 lies beyond the count
}

TEST_F(ConfigParse, MissingLsLosesTheTsValue) {
    snapshot->disks[0].free_sectors = 0x55;
    snapshot->disks[0].largest_free_sectors = 0x66;
    std::string text = disk_record(0, 1);
    // "LS: 0x800 " is 10 characters.
    text.erase(text.find("LS: 0x800 "), 10);
    EXPECT_EQ(parse(text), 1);
    EXPECT_EQ(snapshot->disk_count, 1);
    // Neither field is written although TS: and its value remain in the text, yet the record reads
    // on to the model.
    EXPECT_EQ(disk(0).largest_free_sectors, 0x66u);
    EXPECT_EQ(disk(0).free_sectors, 0x55u);
    EXPECT_STREQ(disk(0).model, "WD Blue");
}

TEST_F(ConfigParse, FirmwareIsEmptiedBeforeItsTagIsLookedFor) {
    // Preset so the failing parse below shows the field already emptied.
    strcpy(snapshot->disks[0].firmware, "old");
    std::string text = disk_record(0, 1);
    text.replace(text.find("FW: "), 4, "FX: ");
    EXPECT_EQ(parse(text), 0);
    EXPECT_STREQ(disk(0).firmware, "");
}

TEST_F(ConfigParse, SameArrayNumberInARowMakesTwoLayouts) {
    // The first two records share number 2 back to back, so they become two layouts of one array
    // and each element joins the layout just before it.
    EXPECT_EQ(parse(array_record(0, 2, "SRC") + element_record(0, 1) + array_record(1, 2, "DST") +
                    element_record(0, 4) + array_record(2, 3, "OTHER") + array_record(3, 2, "AGAIN")),
              1);
    ASSERT_EQ(snapshot->array_count, 3);
    EXPECT_EQ(snapshot->arrays[0].layout_count, 2);
    EXPECT_STREQ(layout(0, 0).device_name, "SRC");
    EXPECT_STREQ(layout(0, 1).device_name, "DST");
    EXPECT_EQ(layout(0, 0).elements[0].disk_number, 1);
    EXPECT_EQ(layout(0, 1).elements[0].disk_number, 4);
    // The same number after another array opens a new array.
    EXPECT_EQ(snapshot->arrays[1].layout_count, 1);
    EXPECT_STREQ(layout(2).device_name, "AGAIN");
    EXPECT_EQ(layout(2).number, 2);
}

TEST_F(ConfigParse, LayoutStartsWithNoSparesAndTheLockCountOfItsRecord) {
    // A stale spare count of 9 must go back to 0 when the layout opens.
    snapshot->arrays[0].layouts[0].spare_count = 9;
    EXPECT_EQ(parse(array_record(0, 1)), 1);
    EXPECT_EQ(layout(0).spare_count, 0);
    EXPECT_EQ(layout(0).lock_count, 3);
}

TEST_F(ConfigParse, CaretTextWithABlankIsOneValue) {
    EXPECT_EQ(parse(disk_record(0, 1, "Disk", "^two words^")), 1);
    EXPECT_STREQ(disk(0).device_name, "two words");
    // The controller field after the two-word name is still read, so the caret value took one
    // token.
    EXPECT_EQ(disk(0).controller, 1);
}

TEST_F(ConfigParse, MxRaisesTheHostSizeLimitOnlyAboveTheThreshold) {
    // 0x200000 is 2097152, above the default 2097119, yet leaves the limit; only a value above
    // 0x200000, such as 0x200001 (2097153), replaces it.
    const struct {
        const char* mx;
        uint32_t limit;
    } cases[] = {
        {"0x200000", 2097119},
        {"0x200001", 2097153},
        {"0x1", 2097119},
        {"0x100200001", 2097153},  // taken as its low 32 bits
        {"0x300000000", 2097119},  // low 32 bits are 0
        {"zz", 2097119},
    };
    for (const auto& c : cases) {
        // Reset for each case, since a raise stays in the global.
        os_size_limit_mb = kDefaultOsSizeLimitMb;
        EXPECT_EQ(parse(controller_record(0, c.mx)), 1) << c.mx;
        EXPECT_EQ(os_size_limit_mb, c.limit) << c.mx;
    }
}

TEST_F(ConfigParse, ValueThatDoesNotConvertLeavesItsField) {
    DiskRecord& d = snapshot->disks[0];
    d.id = 0x99;
    d.number = 31;
    d.features = 0x7;
    d.size_sectors = 0x123;
    std::string text = disk_record(0, 1);
    text.replace(text.find("ID: 0x100"), 9, "ID: 99");        // hex needs "0x"
    // "x1" does not read as a decimal, "0xg" has no hex digit and "^^" gives an empty value, so
    // each of these fields keeps its preset.
    text.replace(text.find("HD: 1 "), 6, "HD: x1 ");
    text.replace(text.find("FE: 0x5"), 7, "FE: 0xg");
    text.replace(text.find("SI: 0x1000"), 10, "SI: ^^");
    EXPECT_EQ(parse(text), 1);
    EXPECT_EQ(d.id, 0x99u);
    EXPECT_EQ(d.number, 31);
    EXPECT_EQ(d.features, 0x7u);
    EXPECT_EQ(d.size_sectors, 0x123u);
    EXPECT_EQ(d.channel, 2);
}

// A number field takes what the number readers make of the token that the
// tokenizer gives, whatever the value looks like, and the record reads on
// in step.
TEST_F(ConfigParse, NumberFieldsTakeWhatTheTokenReadersGive) {
    // Uppercase X, overflowing hex, brace and caret wrappers, a trailing CR or LF, signs and
    // leading zeros: whatever the value, the field must hold exactly what the tokenizer and number
    // readers make of it.
    const std::string values[] = {
        "0x1f",    "0x0",      "0xffffffffffffffff", "0x1ffffffffffffffff", "0x",     "0x12g",
        "0X12",    "{0x34",    "^0x56^",             "0x7\r",              "0x8\n",  "12",
        "0",       "999999999", "1234567890",        "12a",                 "-5",     "+7",
        "{42",     "^43^",     "44\n",              "007",                 "x1"};
    for (const std::string& value : values) {
        // The hex field SI: and the decimal field HD:, each with its own
        // sentinel, and both followed by fields that must still be read.
        std::string text = disk_record(0, 1);
        text.replace(text.find("SI: 0x1000"), 10, "SI: " + value);
        // The same value goes into a hex field and a decimal field.
        text.replace(text.find("HD: 1 "), 6, "HD: " + value + " ");
        DiskRecord& d = snapshot->disks[0];
        d.size_sectors = 0x5e;
        d.number = 77;
        EXPECT_EQ(parse(text), 1) << value << ": " << output;

        // The expected values come from passing the value itself through next_config_view and the
        // readers, starting from the same sentinels 0x5e and 77.
        ConfigCursor cursor{value.data(), value.data() + value.size()};
        const char* token;
        size_t length;
        ASSERT_TRUE(next_config_view(&cursor, &token, &length)) << value;
        uint64_t hex = 0x5e;
        int32_t decimal = 77;
        read_config_hex(token, length, &hex);
        read_config_decimal(token, length, &decimal);
        // A value that split into two tokens would shift every later field, so each must stay one.
        ASSERT_FALSE(next_config_view(&cursor, &token, &length)) << value << " is one token";
        EXPECT_EQ(d.size_sectors, hex) << value;
        EXPECT_EQ(d.number, decimal) << value;
        // Fields after SI: and HD: show the record read on in step.
        EXPECT_EQ(d.features, 5u) << value;
        EXPECT_EQ(d.largest_free_sectors, 0x800u) << value;
        EXPECT_EQ(d.port_type, 0x21u) << value;
    }
}

// A plain number that is the last thing in the text, with no blank or NUL
// after it, ends at the text's end.
TEST_F(ConfigParse, NumberAtTheTextsEnd) {
    std::string text = disk_record(0, 1);
    text.resize(text.size() - 1);  // the blank after "PT: 0x21"
    EXPECT_EQ(parse(text), 1);
    EXPECT_EQ(disk(0).port_type, 0x21u);
    // Cutting one more character leaves "0x2" as the last token, read as 2.
    EXPECT_EQ(parse(text.substr(0, text.size() - 1)), 1);  // "PT: 0x2"
    EXPECT_EQ(disk(0).port_type, 0x2u);
}

TEST_F(ConfigParse, UnknownTokensBetweenRecordsAreDropped) {
    // "hello", "12" and a stray "HD:" before the first record, and "ER: x" between records, open
    // nothing and are dropped token by token.
    EXPECT_EQ(parse("hello 12 HD: " + disk_record(0, 1) + "ER: x " + array_record(0, 1)), 1);
    EXPECT_EQ(snapshot->disk_count, 1);
    EXPECT_EQ(snapshot->array_count, 1);
}

// ---------------------------------------------------------------------------
// Malformed texts: the message printed, the result, and what was kept.

struct ErrorCase {
    const char* name;
    std::string text;
    std::string output;
    // The counts expected after the failure: records finished before the error stay counted.
    int disks;
    int arrays;
};

TEST_F(ConfigParse, MalformedRecordsFailWithTheirMessages) {
    const std::string d0 = disk_record(0, 1);
    const std::string a0 = array_record(0, 1);
    // Disk slots 0 to 32 and layout slots 0 to 255 parse in other tests, so 33 and 256 are the
    // first numbers out of range; "(null)" is printed when the text ends inside a record, even
    // when "Done:" was taken as a value.
    const ErrorCase cases[] = {
        {"PD number 33", d0 + disk_record(33, 2),
         "invalid Physical Disk Number: 33\nparse_error: 33\n", 1, 0},
        {"PD number -1", "PD: -1 TY: Disk", "invalid Physical Disk Number: -1\nparse_error: -1\n", 0, 0},
        {"LD number 256", d0 + "LD: 256 ST: NORMAL",
         "Invalid Logical Device Number: 256\nparse_error: 256\n", 1, 0},
        {"LE number 32", a0 + "LE: 32 RT: 0", "Invalid Logical Element Number: 32\nparse_error: 32\n", 0, 1},
        {"LE number -1", a0 + "LE: -1", "Invalid Logical Element Number: -1\nparse_error: -1\n", 0, 1},
        {"text ends in a disk record", d0 + "PD: 1 TY: Disk ST:", "parse_error: (null)\n", 1, 0},
        {"text ends after the PD number", "PD: 1", "parse_error: (null)\n", 0, 0},
        {"text ends after TY:", "PD: 1 TY:", "parse_error: (null)\n", 0, 0},
        {"text ends after the GS: tag", "PD: 1 TY: Disk ST: A ID: 0x1 NM: n CD: 0 CH: 0 RT: 0 HD: 0 FE: 0x0 GS:",
         "parse_error: (null)\n", 0, 0},
        {"text ends in the LS: check", "PD: 1 TY: Disk ST: A ID: 0x1 NM: n CD: 0 CH: 0 RT: 0 HD: 0 FE: 0x0 "
         "GS: N SI: 0x1", "parse_error: (null)\n", 0, 0},
        {"tag out of order in a disk", "PD: 1 TY: Disk ID: 0x1", "parse_error: ID:\n", 0, 0},
        {"GS: word neither N nor Y", "PD: 1 TY: Disk ST: A ID: 0x1 NM: n CD: 0 CH: 0 RT: 0 HD: 0 FE: 0x0 "
         "GS: yes SI: 0x1", "parse_error: yes\n", 0, 0},
        {"LS: and TS: both missing fail at MO:", [&] {
             // Removing both LS: and TS: makes the message name SN:, while removing TS: alone
             // names the model value.
             std::string t = d0;
             t.erase(t.find("LS: 0x800 TS: 0x900 "), 20);
             return t;
         }(), "parse_error: SN:\n", 0, 0},
        {"TS: missing alone fails at MO:", [&] {
             std::string t = d0;
             t.erase(t.find("TS: 0x900 "), 10);
             return t;
         }(), "parse_error: WD Blue\n", 0, 0},
        {"tag missing in an array", "LD: 0 ST: NORMAL ID: 0x1 NM: a OSN: 0 RT: 0 HD: 1 SI: 0x1 2ND: 1",
         "parse_error: 2ND:\n", 0, 1},
        {"text ends in the TST: check", "LD: 0 ST: NORMAL ID: 0x1 NM: a OSN: 0 RT: 0 HD: 1 SI: 0x1 1ST: 1 "
         "2ND: 1 CA: WB TY: RAID1 GE: 0x0 TPST: a TPSI: b TPC: 0 TP: 0 TTY: NOT_ACTIVE",
         "parse_error: (null)\n", 0, 1},
        {"text ends after ER:", a0 + "LE: 0 RT: 0 HD: 1 ID: 0x1 SO: 0x0 SS: 0x0 DO: 0x0 DS: 0x0 ER:",
         "parse_error: (null)\n", 0, 1},
        {"tag missing in an element", a0 + "LE: 0 RT: 0 ID: 0x1", "parse_error: ID:\n", 0, 1},
        {"tag missing in a spare", a0 + "SP: 0 HD: 1", "parse_error: HD:\n", 0, 1},
        {"tag missing in a path", "PA: 0 RT: 0 ID: 0x1", "parse_error: ID:\n", 0, 0},
        {"tag missing in a controller", "CD: 0 CN: x BB: y", "parse_error: BB:\n", 0, 0},
        {"tag missing in a bus record", "CO: 0 GE: 1 BN: x", "parse_error: BN:\n", 0, 0},
        {"text ends after BufferSize:", d0 + "BufferSize:", "parse_error: (null)\n", 1, 0},
        {"Done: as a value is only a value", "CD: Done:", "parse_error: (null)\n", 0, 0},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(parse(c.text), 0) << c.name;
        EXPECT_EQ(output, c.output) << c.name;
        EXPECT_EQ(snapshot->disk_count, c.disks) << c.name;
        EXPECT_EQ(snapshot->array_count, c.arrays) << c.name;
    }
}

// ---------------------------------------------------------------------------
// An array without elements must not swallow the record that follows it.

TEST_F(ConfigParse, ArrayWithoutElementsFollowedByAnotherArrayKeepsBoth) {
    // The element-less array must not take the next LD: record as its own: SECOND opens a separate
    // array and gets both elements.
    EXPECT_EQ(parse(array_record(0, 1, "EMPTY") + array_record(1, 2, "SECOND") + element_record(0, 7) +
                    element_record(1, 8)),
              1);
    ASSERT_EQ(snapshot->array_count, 2);
    EXPECT_STREQ(layout(1).device_name, "SECOND");
    EXPECT_EQ(layout(1).elements[0].disk_number, 7);
    EXPECT_EQ(layout(1).elements[1].disk_number, 8);
    // The first array's element slot keeps the snapshot's initial 0.
    EXPECT_EQ(layout(0).elements[0].disk_number, 0);
}

TEST_F(ConfigParse, ArrayWithoutElementsFollowedByADiskKeepsTheDisk) {
    // The disk record after an element-less array is still read, and the later element goes to the
    // second array.
    EXPECT_EQ(parse(array_record(0, 1) + disk_record(3, 4) + array_record(1, 2) + element_record(0, 4)), 1);
    EXPECT_EQ(snapshot->disk_count, 1);
    EXPECT_EQ(disk(3).number, 4);
    ASSERT_EQ(snapshot->array_count, 2);
    EXPECT_EQ(layout(1).elements[0].disk_number, 4);
}

TEST_F(ConfigParse, ArrayNumberMinusOneFirstOpensANewArray) {
    // previous_array_number starts at -1; there is still no array before.
    EXPECT_EQ(parse(array_record(0, -1, "NEG") + element_record(0, 3)), 1);
    ASSERT_EQ(snapshot->array_count, 1);
    EXPECT_EQ(snapshot->arrays[0].layout_count, 1);
    EXPECT_EQ(layout(0).number, -1);
    EXPECT_EQ(layout(0).elements[0].disk_number, 3);
}

TEST_F(ConfigParse, ArrayNumberThatDoesNotConvertOpensANewArray) {
    // Preset so the unconverted HD: below leaves 6 as the second layout's number.
    snapshot->arrays[1].layouts[0].number = 6;
    std::string second = array_record(1, 5, "B");
    second.replace(second.find("HD: 5"), 5, "HD: ?");
    // B's kept number 6 differs from A's 5, so B opens a new array; C's 6 matches the kept number
    // and becomes B's second layout.
    EXPECT_EQ(parse(array_record(0, 5, "A") + second + array_record(2, 6, "C")), 1);
    ASSERT_EQ(snapshot->array_count, 2);
    EXPECT_EQ(layout(1).number, 6);  // kept from before
    // The kept number is the one the next record is compared with.
    EXPECT_EQ(snapshot->arrays[1].layout_count, 2);
    EXPECT_STREQ(layout(1, 1).device_name, "C");
}

// A record number is a value like any other: one that does not convert
// keeps the number read before it (0 before the first), and the record is
// read on.
TEST_F(ConfigParse, RecordNumberThatDoesNotConvertKeepsTheLastOne) {
    std::string first_disk = disk_record(0, 7);
    first_disk.replace(first_disk.find("PD: 0"), 5, "PD: x");
    std::string later_disk = disk_record(0, 9);
    later_disk.replace(later_disk.find("PD: 0"), 5, "PD: ?");
    std::string array = array_record(4, 1);
    array.replace(array.find("LD: 4"), 5, "LD: z");
    std::string element = element_record(0, 6);
    element.replace(element.find("LE: 0"), 5, "LE: -");
    // "PD: x" has nothing before it and takes slot 0; "PD: ?" keeps the 5 of the record before and
    // overwrites that slot; "LD: z" takes layout slot 0; "LE: -" keeps the 3 of the element
    // before. Three disk records count although only slots 0 and 5 are written.
    EXPECT_EQ(parse(first_disk + disk_record(5, 8) + later_disk + array + element_record(3, 2) + element),
              1);
    EXPECT_EQ(output, "");
    EXPECT_EQ(snapshot->disk_count, 3);
    EXPECT_EQ(disk(0).number, 7);
    EXPECT_EQ(disk(5).number, 9);  // the slot of "PD: 5" before it
    ASSERT_EQ(snapshot->array_count, 1);
    EXPECT_EQ(layout(0).number, 1);
    EXPECT_EQ(layout(0).elements[3].disk_number, 6);  // the slot of "LE: 3" before it

    // Each read starts again from 0, not from the last read's slot 5.
    std::string next_read = disk_record(0, 11);
    next_read.replace(next_read.find("PD: 0"), 5, "PD: x");
    EXPECT_EQ(parse(next_read), 1);
    EXPECT_EQ(snapshot->disk_count, 1);
    EXPECT_EQ(disk(0).number, 11);
    EXPECT_EQ(disk(5).number, 9);
}

TEST_F(ConfigParse, ElementsAndSparesBeforeAnyArrayAreReadAndNotKept) {
    // With no array open yet these records are read but not kept, so layout(0) keeps its initial
    // values.
    EXPECT_EQ(parse(element_record(0, 3) + spare_record(4) + disk_record(0, 1)), 1);
    EXPECT_EQ(snapshot->array_count, 0);
    EXPECT_EQ(snapshot->disk_count, 1);
    EXPECT_EQ(layout(0).elements[0].disk_number, 0);
    EXPECT_EQ(layout(0).spare_count, 0);
}

// ---------------------------------------------------------------------------
// Texts that describe more than the tables hold.

TEST_F(ConfigParse, ControllersBeyondFourAreReadButNotKept) {
    // Four controllers fill the table; the fifth, with MX: 0x300000, is read but not kept.
    std::string text = "CO: 0 GE: 0 NM: a BN: bus0 " + controller_record(10);
    for (int i = 1; i < 4; ++i) text += controller_record(10 + i);
    text += "CO: 0 GE: 0 NM: a BN: bus4 " + controller_record(14, "0x300000") + disk_record(0, 1);
    EXPECT_EQ(parse(text), 1);
    EXPECT_EQ(snapshot->controller_count, 4);
    EXPECT_EQ(snapshot->controllers[3].number, 13);
    EXPECT_STREQ(snapshot->controllers[0].bus_name, "bus0");
    EXPECT_EQ(os_size_limit_mb, 0x300000u);  // the fifth controller's limit still counts
    EXPECT_EQ(snapshot->disk_count, 1);      // the text after it stays in step
}

TEST_F(ConfigParse, ArraysBeyondTheTableAreReadButNotKept) {
    std::string text;
    // i % 256 gives layout slots 0 to 255 and each record a distinct number, so each opens its own
    // array until the table is full.
    for (int i = 0; i < kMaxArrays; ++i) text += array_record(i % 256, i, "A" + std::to_string(i));
    // Array 257 with a second layout, elements and spares: none may land
    // on the last kept array.
    text += array_record(0, 900, "OVER") + array_record(1, 900, "OVER2") + element_record(0, 9) +
            spare_record(9) + disk_record(2, 3);
    EXPECT_EQ(parse(text), 1);
    EXPECT_EQ(snapshot->array_count, kMaxArrays);
    const ArrayRecord& last = snapshot->arrays[kMaxArrays - 1];
    EXPECT_EQ(last.layouts[0].number, 255);
    EXPECT_EQ(last.layout_count, 1);
    EXPECT_EQ(last.layouts[0].elements[0].disk_number, 0);
    EXPECT_EQ(last.layouts[0].spare_count, 0);
    // The dropped array's number 900 is not found.
    EXPECT_EQ(find_array_index(snapshot.get(), 900), -1);
    EXPECT_EQ(snapshot->disk_count, 1);
}

TEST_F(ConfigParse, SparesBeyondThirtyTwoAreReadButNotKept) {
    std::string text = array_record(0, 1);
    // Of kMaxSpares + 3 spares the first kMaxSpares are kept in order and the last three dropped.
    for (int i = 0; i < kMaxSpares + 3; ++i) text += spare_record(i);
    text += disk_record(0, 1);
    EXPECT_EQ(parse(text), 1);
    EXPECT_EQ(layout(0).spare_count, kMaxSpares);
    EXPECT_EQ(layout(0).spares[kMaxSpares - 1].disk_number, kMaxSpares - 1);
    EXPECT_EQ(snapshot->disk_count, 1);
}

TEST_F(ConfigParse, DiskCountNeverPassesTheSlots) {
    std::string text;
    // Forty records over slots 0 to 32 write slots 0 to 6 twice, while the count stops at
    // kMaxDiskSlots.
    for (int i = 0; i < 40; ++i) text += disk_record(i % 33, i);
    EXPECT_EQ(parse(text), 1);
    EXPECT_EQ(snapshot->disk_count, kMaxDiskSlots);
    EXPECT_EQ(disk(0).number, 33);  // the slot's last record wins
}

TEST_F(ConfigParse, LongValuesAreCutToTheirFields) {
    const std::string name39(39, 'n');
    const std::string long_model(200, 'm');  // also longer than a token
    // CN's 26 letters keep 15, each NM value keeps 39 characters, and ST's 16 letters keep 11.
    EXPECT_EQ(parse("CD: 0 CN: ABCDEFGHIJKLMNOPQRSTUVWXYZ CSN: 0x1 BB: b MX: 0x0 NP: 1 VI: 0x1 DI: 0x1 " +
                    disk_record(0, 1, "Disk", name39 + "XYZ") + "PD: 1 TY: Disk ST: ABCDEFGHIJKLMNOP ID: 0x1 NM: " +
                    long_model + " CD: 0 CH: 0 RT: 0 HD: 2 FE: 0x0 GS: N SI: 0x1 LS: 0x1 TS: 0x1 MO: x SN: y FW: z PT: 0x0"),
              1);
    EXPECT_STREQ(snapshot->controllers[0].model, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(std::string(disk(0).device_name), name39);
    EXPECT_STREQ(disk(1).state, "ABCDEFGHIJK");
    EXPECT_EQ(std::string(disk(1).device_name), std::string(39, 'm'));
    // The rest of the long token was skipped, not read as the next tag.
    EXPECT_EQ(disk(1).number, 2);
    EXPECT_EQ(snapshot->disk_count, 2);
}

TEST_F(ConfigParse, TextFillingItsWholeBufferIsReadWithinIt) {
    // No NUL anywhere: the last value ends exactly at the buffer's end.
    const std::string text = disk_record(0, 1) + "PD: 1 TY: Disk ST: OK ID: 0x2 NM: TAIL";
    // The array holds exactly the text with no NUL after it, so "TAIL" ends at its last byte and
    // the read must stop at the length.
    std::unique_ptr<char[]> exact(new char[text.size()]);
    memcpy(exact.get(), text.data(), text.size());
    CaptureOutput capture;
    EXPECT_EQ(parse_config_text(snapshot.get(), exact.get(), text.size()), 1);
    EXPECT_EQ(snapshot->disk_count, 2);
    EXPECT_STREQ(disk(1).device_name, "TAIL");
    EXPECT_EQ(capture.text(), "");
}

}  // namespace
