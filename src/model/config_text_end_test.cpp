// The text's end: a text that ends at its bound reads as the same text
// with a NUL there and more records behind it, which are never read. Every
// result, message, host limit and byte of the snapshot agree.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "model/config_parser.h"
#include "support/capture_output.h"
#include "support/config_texts.h"

namespace {

// The texts here have at most four arrays: the snapshot's bytes after them
// are never written, and the reads compare the bytes before.
constexpr size_t kComparedBytes = offsetof(ConfigSnapshot, arrays) + 4 * sizeof(ArrayRecord);

struct ParseOutcome {
    int result = 0;
    std::string output;
    uint32_t limit = 0;
};

// Parses `text` (exactly its bytes, no NUL after them) into `snapshot`,
// whose compared bytes are first all `fill`.
ParseOutcome parse_with(const std::string& text, ConfigSnapshot* snapshot, unsigned char fill) {
    memset(static_cast<void*>(snapshot), fill, kComparedBytes);
    ParseOutcome outcome;
    const uint32_t saved_limit = os_size_limit_mb;
    os_size_limit_mb = kDefaultOsSizeLimitMb;
    std::unique_ptr<char[]> exact(new char[text.size()]);
    memcpy(exact.get(), text.data(), text.size());
    CaptureOutput capture;
    outcome.result = parse_config_text(snapshot, exact.get(), text.size());
    outcome.output = capture.text();
    outcome.limit = os_size_limit_mb;
    os_size_limit_mb = saved_limit;
    return outcome;
}

// Records that change the snapshot and the host limit if they are read.
std::string records_past_the_end() {
    return disk_record(9, 99) + "CD: 3 CN: LATE CSN: 0x1 BB: b MX: 0x400000 NP: 1 VI: 0x1 DI: 0x1 " +
           array_record(3, 99, "LATE");
}

// `bounded` read as it is, and `ended` (`bounded` with a NUL behind it and
// more text after that), from snapshots whose every byte is `fill`: a field
// that one of the reads writes and the other does not shows.
void expect_same_reads(const std::string& bounded, const std::string& ended, const std::string& name,
                       unsigned char fill = 0x5a) {
    static ConfigSnapshot* const bounded_snapshot = new ConfigSnapshot();
    static ConfigSnapshot* const ended_snapshot = new ConfigSnapshot();
    const ParseOutcome by_bound = parse_with(bounded, bounded_snapshot, fill);
    const ParseOutcome by_nul = parse_with(ended, ended_snapshot, fill);
    EXPECT_EQ(by_bound.result, by_nul.result) << name;
    EXPECT_EQ(by_bound.output, by_nul.output) << name;
    EXPECT_EQ(by_bound.limit, by_nul.limit) << name;
    EXPECT_EQ(memcmp(bounded_snapshot, ended_snapshot, kComparedBytes), 0) << name;
    EXPECT_LE(bounded_snapshot->controller_count, kMaxControllers) << name;
    EXPECT_LE(bounded_snapshot->disk_count, kMaxDiskSlots) << name;
    EXPECT_LE(bounded_snapshot->array_count, 4) << name;
}

void expect_same_reads(const std::string& text, const std::string& name, unsigned char fill = 0x5a) {
    expect_same_reads(text, text + std::string(1, '\0') + records_past_the_end(), name, fill);
}

// Every record, and no "Done:": the text runs to its end.
std::string every_record() {
    return "CO: 0 GE: 0x0 NM: ^Bus 0^ BN: PCI\n" + controller_record(0, "0x300000") + disk_record(0, 1) +
           disk_record(1, 2, "Core") + short_disk_record(2, "SHORT") + disk_record(3, 4) + array_record(0, 1) +
           element_record(0, 1) + element_record(1, 4, "FAILED") + spare_record(2) + array_record(1, 1) +
           "PA: 0 RT: 0 HD: 1 ID: 0x1 " + array_record(2, 3);
}

struct ChangeCase {
    const char* name;
    const char* from;
    const char* to;
};

TEST(ConfigTextEnd, OddInputsReadTheSameEndedByTheBoundOrByANul) {
    const std::string base = every_record();
    expect_same_reads(base, "all records");
    expect_same_reads(base, "all records over zeros", 0);
    // Each change puts an odd input in one place of the text; the read
    // goes on behind it, or fails there.
    const ChangeCase changes[] = {
        {"line break before a record", "0x21 PD: 1", "0x21\nPD: 1"},
        {"two blanks before a record", "0x21 PD: 1", "0x21  PD: 1"},
        {"brace before a record", "0x21 PD: 1", "0x21 {PD: 1"},
        {"record tag glued to its number", "0x9 LE: 1", "0x9 LE:1"},
        {"two blanks before a tag", " ID: ", "  ID: "},
        {"line break before a tag", " NM: ", "\nNM: "},
        {"line break after a tag", "SI: ", "SI:\n"},
        {"brace before a tag", " ST: ", " {ST: "},
        {"brace before a value", "HD: 1 ", "HD: {1 "},
        {"caret value of a number", "CH: 2", "CH: ^2^"},
        {"signed number", "RT: 3", "RT: -3"},
        {"number glued to a word", "HD: 4", "HD: 4x"},
        {"two-digit number", "HD: 4", "HD: 42"},
        {"two digits glued to a word", "HD: 4", "HD: 42x"},
        {"digit glued to a caret", "RT: 3", "RT: 3^"},
        {"one hex digit glued to a word", "FE: 0x5", "FE: 0x5g"},
        {"one hex digit in capitals", "FE: 0x5", "FE: 0xB"},
        {"one hex digit then a line break", "FE: 0x5 ", "FE: 0x5\n"},
        {"size of exactly eight digits", "SI: 0x1000", "SI: 0x1234abcd"},
        {"size of eight digits glued to a word", "SI: 0x1000", "SI: 0x1234abcdg"},
        {"identifier of exactly sixteen digits", "ID: 0x101", "ID: 0x5000c50000a0001f"},
        {"identifier of sixteen digits with a capital", "ID: 0x101", "ID: 0x5000C50000a0001f"},
        {"number with ten digits", "HD: 4", "HD: 4000000000"},
        {"hex without digits", "FE: 0x5", "FE: 0x"},
        {"hex in capitals", "SI: 0x1000", "SI: 0X1000"},
        {"hex with 17 digits", "ID: 0x101", "ID: 0x10100000000000000"},
        {"hex glued to a word", "PT: 0x21", "PT: 0x21g"},
        {"text after two blanks", "MO: ^WD", "MO:  ^WD"},
        {"empty caret text", "SN: S123", "SN: ^^"},
        {"unclosed caret", "DP: ^My data^", "DP: ^My data"},
        {"type word not known", "TY: Disk", "TY: Disc"},
        {"type word in carets", "TY: Disk", "TY: ^Disk^"},
        {"type word glued to the next tag", "TY: Disk ST:", "TY: DiskST:"},
        {"global spare not Y or N", "GS: Y", "GS: M"},
        {"global spare too long", "GS: Y", "GS: YY"},
        {"missing largest free space", "LS: 0x800 ", ""},
        {"largest free space not hex", "LS: 0x800", "LS: 800"},
        {"missing task status", "TST: ^Not active^ ", ""},
        {"wrong tag", "PRE: 2", "PRX: 2"},
        {"short tag", "TP: 50", "T: 50"},
        {"header number that does not convert", "HD: 1 SI", "HD: ? SI"},
        {"header number with a sign", "HD: 1 SI", "HD: -1 SI"},
        {"header identifier in capitals", "ID: 0xa1 ", "ID: 0XA1 "},
        {"float with an exponent", "TPC: 12.5", "TPC: 1e1"},
        {"size limit without digits", "MX: 0x300000", "MX: 0x"},
        {"controller of a disk not a number", "CD: 1 CH", "CD: a CH"},
        {"record number out of range", "LE: 1", "LE: 99"},
        {"two-digit record number", "PD: 3", "PD: 13"},
        {"three-digit record number", "LE: 1", "LE: 001"},
        {"record number glued to a word", "PD: 3", "PD: 3x"},
        {"record number then a line break", "LD: 1 ", "LD: 1\n"},
        {"record number with a sign", "LE: 1", "LE: +1"},
        {"text of fifteen characters", "SN: S123", "SN: S12345678901234"},
        {"text of sixteen characters", "SN: S123", "SN: S123456789012345"},
        {"text ended by a line break", "FW: 01.0 ", "FW: 01.0\r"},
        {"text holding a tab", "ST: NORMAL", "ST: NOR\tMAL"},
        {"text holding a control character", "NM: ARRAY", "NM: AR\x01RAY"},
        {"text holding a byte above 127", "NM: ARRAY", "NM: AR\xe9RAY"},
        {"text opened by a brace", "NM: DISK", "NM: {DISK"},
        {"caret text of fifteen characters", "MO: ^WD Blue^", "MO: ^WD Blue 1234567^"},
        {"caret text of sixteen characters", "MO: ^WD Blue^", "MO: ^WD Blue 12345678^"},
        {"caret text glued to a word", "DP: ^My data^ ", "DP: ^My data^x "},
        {"caret text holding a line break", "DP: ^My data^", "DP: ^My\ndata^"},
        {"caret in a plain text", "SN: S123", "SN: S1^23"},
        {"float of fifteen characters", "TPC: 12.5", "TPC: 12.500000000000"},
        {"missing free space", "TS: 0x900 ", ""},
        {"both free spaces missing", "LS: 0x800 TS: 0x900 ", ""},
        {"free space after two blanks", " TS: 0x900", "  TS: 0x900"},
        {"missing firmware", "FW: 01.0 ", ""},
        {"firmware tag misspelt", "FW: 01.0", "FX: 01.0"},
        {"task status as a plain word", "TST: ^Not active^", "TST: Idle"},
        {"task status after a line break", " TST: ", "\nTST: "},
        {"task status tag without a value", "TST: ^Not active^ ", "TST: "},
    };
    for (const ChangeCase& c : changes) {
        std::string text = base;
        const size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.name;
        text.replace(at, strlen(c.from), c.to);
        expect_same_reads(text, c.name);
    }
}

// A text cut anywhere reads as the whole text with a NUL at the cut: the
// end of the text falls at every place of every record, and of values
// plain, enclosed and cut within a token.
TEST(ConfigTextEnd, EveryCutReadsAsANulAtTheCut) {
    const std::string bases[] = {
        every_record() + "Done:",
        disk_record(0, 1, "Disk", "N2345678901234X") + "PD: 1 TY: Disk ST: NORMAL ID: 0x7 NM: x" +
            " CD: 1 CH: 2 RT: 3 HD: 2 FE: 0x5 GS: Y SI: 0x1000 LS: 0x800 TS: 0x900" +
            " MO: ^M2345 789 1234X^ SN: S123 FW: 01.0 PT: 0x21 Done:",
    };
    for (const std::string& base : bases) {
        for (size_t cut = 0; cut < base.size(); ++cut) {
            std::string with_nul = base;
            with_nul[cut] = '\0';
            expect_same_reads(base.substr(0, cut), with_nul, "cut at " + std::to_string(cut));
        }
    }
}

}  // namespace
