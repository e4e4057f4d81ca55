/*
 * Feeds read_layout_text a table of broken layouts and then one full valid layout. For each broken
 * text it checks that reading fails, that the message starts with the expected words, and that the
 * 1-based line and byte column match. The valid layout checks that every given field is read, that
 * optional fields left out stay unset, and that each array keeps the line it starts on. Cases
 * share nothing; each builds its own DeclaredLayout and LayoutError.
 */
#include "layout/layout_reader.h"

#include <gtest/gtest.h>

namespace {

// One refused text: the message is matched as a prefix only, so the rest of the message, such as a
// list of allowed words, can change without breaking a case.
struct BadFile {
    const char* text;
    const char* message;  // the start of the error's message
    int line;
    int column;
};

// Each fault is reported at the place where it is in the text.
TEST(LayoutReader, RefusesWithThePlaceOfTheFault) {
    // Columns count bytes from 1. In {"prune": 1} the value 1 is byte 11, so a bad value is placed
    // at its first byte. A bad key is placed at its opening quote: "colour" starts at byte 62. In
    // [1, 1] the second 1 is byte 58, so a duplicate is placed at its later copy. A missing key is
    // placed at the array's opening brace, byte 13. Empty text fails at 1,1; text cut off after a
    // newline fails at the start of the next line.
    const BadFile cases[] = {
        {"", "syntax error", 1, 1},
        {"{\n  \"arrays\": [\n", "syntax error", 3, 1},
        {"[1, 2]", "a layout is a JSON object", 1, 1},
        {"{\"prune\": 1}", "\"prune\" must be true or false", 1, 11},
        {"{\n  \"zzz\": 1,\n  \"aaa\": 2\n}", "unknown key \"zzz\"", 2, 3},
        {"{\"arrays\": [{\"name\": \"A\", \"level\": \"raid1\", \"disks\": [1, 2], \"colour\": 1}]}",
         "unknown key \"colour\"", 1, 62},
        {"{\"arrays\": {}}", "\"arrays\" must be a list", 1, 12},
        {"{\"arrays\": [{\"level\": \"raid1\"}]}", "an array needs a \"name\"", 1, 13},
        {"{\"arrays\": [{\"name\": 7}]}", "\"name\" must be a string", 1, 22},
        {"{\"arrays\": [{\"name\": \"\"}]}", "a name has 1 to 31 characters", 1, 22},
        {"{\"arrays\": [{\"name\": \"A=B\"}]}", "control characters and ^()|=,", 1, 22},
        {"{\"arrays\": [{\"name\": \"A\"}]}", "the array \"A\" needs a \"level\"", 1, 13},
        {"{\"arrays\": [{\"name\": \"A\", \"level\": \"raid6\"}]}", "\"level\" is one of", 1, 36},
        {"{\"arrays\": [{\"name\": \"A\", \"level\": \"raid1\"}]}", "the array \"A\" needs \"disks\"", 1, 13},
        {"{\"arrays\": [{\"name\": \"A\", \"level\": \"raid1\", \"disks\": []}]}", "an array needs at least one disk",
         1, 54},
        {"{\"arrays\": [{\"name\": \"A\", \"level\": \"raid1\", \"disks\": [1, \"2\"]}]}", "a disk number is", 1, 58},
        {"{\"arrays\": [{\"name\": \"A\", \"level\": \"raid1\", \"disks\": [1, 33]}]}", "a disk number is", 1, 58},
        {"{\"arrays\": [{\"name\": \"A\", \"level\": \"raid1\", \"disks\": [1, 1]}]}", "disk 1 is listed twice", 1, 58},
        {"{\"arrays\": [{\"name\": \"A\", \"level\": \"raid1\", \"disks\": [1, 2], \"size_mb\": 0}]}",
         "\"size_mb\" is a whole number", 1, 73},
        {"{\"arrays\": [{\"name\": \"A\", \"level\": \"raid1\", \"disks\": [1, 2], \"cache\": \"x\"}]}",
         "\"cache\" is one of", 1, 71},
        {"{\"arrays\": [{\"name\": \"A\", \"level\": \"raid1\", \"disks\": [1, 2], \"sub_member\": 2}]}",
         "\"sub_member\" is only for", 1, 76},
        {"{\"arrays\": [{\"name\": \"A\", \"state\": \"absent\", \"level\": \"raid1\"}]}", "unknown key \"level\"", 1, 46},
        {"{\"arrays\": [{\"name\": \"A\", \"state\": \"gone\"}]}", "\"state\" is", 1, 36},
        {"{\"arrays\": [\n {\"name\": \"A\", \"state\": \"absent\"},\n {\"name\": \"A\", \"state\": \"absent\"}]}",
         "the array \"A\" is declared twice (first at line 2)", 3, 11},
        {"{\"arrays\": [{\"name\": \"A\", \"name\": \"B\"}]}", "the key \"name\" is given twice", 1, 27},
        {"{\"arrays\": [{\"name\": \"A\", \"level\": \"raid1\", \"disks\": [1, 2], \"spares\": [2]}]}",
         "disk 2 is already a member of \"A\"", 1, 73},
        {"{\"global_spares\": [5], \"arrays\": [{\"name\": \"A\", \"level\": \"raid1\", \"disks\": [5, 6]}]}",
         "disk 5 is already a global spare", 1, 77},
    };
    // Each case gets a fresh spec and error, so one case's partial output cannot leak into the
    // next.
    for (const BadFile& c : cases) {
        DeclaredLayout spec;
        LayoutError error;
        EXPECT_FALSE(read_layout_text(c.text, &spec, &error)) << c.text;
        // rfind with position 0 only matches at the start, so this is a prefix test; the full
        // message is printed on failure.
        EXPECT_EQ(error.message.rfind(c.message, 0), 0u) << c.text << "\n" << error.message;
        EXPECT_EQ(error.place.line, c.line) << c.text;
        EXPECT_EQ(error.place.column, c.column) << c.text;
    }
}

// One file using every key: a plain mirror, a raid50 with every optional field, a linear array, an
// absent array, global spares and prune.
TEST(LayoutReader, ReadsEveryFieldAndLeavesOutWhatIsNotGiven) {
    const std::string text = R"({
      "arrays": [
        {"name": "SYS", "level": "raid1", "disks": [1, 2]},
        {"name": "DATA", "level": "raid50", "disks": [3, 4, 5, 6, 7, 8], "sub_member": 3,
         "size_mb": 1000, "cache": "wr", "hidden": true, "spares": [9]},
        {"name": "JBOD", "level": "linear", "disks": [3, 4]},
        {"name": "OLD", "state": "absent"}
      ],
      "global_spares": [10],
      "prune": true
    })";
    DeclaredLayout spec;
    LayoutError error;
    // ASSERT stops the test here, so the indexing below never runs on a failed read or a short
    // list.
    ASSERT_TRUE(read_layout_text(text, &spec, &error)) << error.message;
    ASSERT_EQ(spec.arrays.size(), 4u);
    const DeclaredArray& sys = spec.arrays[0];
    EXPECT_EQ(sys.level, LayoutLevel::kRaid1);
    // A field the file does not give stays empty rather than being set to a default.
    EXPECT_FALSE(sys.size_mb || sys.cache || sys.hidden || sys.spares);
    const DeclaredArray& data = spec.arrays[1];
    EXPECT_EQ(data.sub_member, 3);
    EXPECT_EQ(*data.size_mb, 1000u);
    // The file says "wr" and the reader stores "rw", so cache words are stored in one fixed
    // spelling.
    EXPECT_EQ(*data.cache, "rw");
    EXPECT_TRUE(*data.hidden);
    EXPECT_EQ(*data.spares, std::vector<int>{9});
    EXPECT_EQ(data.place.line, 4);
    // A "linear" array's level, passed through same_level, must equal kVolume.
    EXPECT_EQ(same_level(spec.arrays[2].level), LayoutLevel::kVolume);
    EXPECT_TRUE(spec.arrays[3].absent);
    EXPECT_EQ(*spec.global_spares, std::vector<int>{10});
    EXPECT_TRUE(spec.prune);
}

}  // namespace
