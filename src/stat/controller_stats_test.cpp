// The statistics text's counts: which lines give counts and which are
// passed over, and the text's bound.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "stat/controller_stats.h"

namespace {

// The counts as "stat/kind=value" words joined by blanks, to compare whole.
std::string counts_text(const std::vector<ControllerCount>& counts) {
    std::string out;
    for (const ControllerCount& c : counts)
        out += (out.empty() ? "" : " ") + c.stat + "/" + c.kind + "=" + std::to_string(c.value);
    return out;
}

std::string parsed(const std::string& text) {
    return counts_text(parse_controller_stats(text.data(), text.size()));
}

// Notes on some cases. 18446744073709551616 is one more than UINT64_MAX, so from_chars fails. "A
// line at its room" is 7 + 249 = 256 characters, exactly kStatsLineRoom, while the next case is
// 257. The NUL case passes its length of 21 explicitly, so the std::string keeps the NUL with "C:
// 3 z\n" behind it.
TEST(ControllerStats, LinesGiveCountsOrArePassedOver) {
    const struct {
        const char* name;
        std::string text;
        std::string counts;
    } cases[] = {
        {"the default scenario's text",
         "Controller 0 (QZ-8S300) statistics\n  Uptime: 12 days 04:17:33\n"
         "  Commands: 48211967 read, 21730455 write\n  Sectors: 3851109328 read, 1530772904 write\n"
         "  Errors: 0 parity, 0 media, 2 retried\n",
         "commands/read=48211967 commands/write=21730455 sectors/read=3851109328 "
         "sectors/write=1530772904 errors/parity=0 errors/media=0 errors/retried=2"},
        {"one pair, no blank before the label, no line end", "Resets: 3 bus", "resets/bus=3"},
        {"blanks and tabs around the pairs, a CRLF line end", "\t Cache :  5  hit ,\t6 miss \r\n",
         "cache/hit=5 cache/miss=6"},
        {"label and word reduced", "  Read-Errors (ECC): 4 Soft.Retry, 1 HARD\n",
         "read_errors_ecc/soft_retry=4 read_errors_ecc/hard=1"},
        {"leading zeros", "Spins: 007 up\n", "spins/up=7"},
        {"the largest count", "Bytes: 18446744073709551615 read\n", "bytes/read=18446744073709551615"},
        {"a count that overflows drops its line", "Bytes: 18446744073709551616 read, 1 write\n", ""},
        {"a number without a word", "Disks: 8\n", ""},
        {"more than one word", "Uptime: 12 days 04:17:33\n", ""},
        {"a word before the number", "Commands: read 5\n", ""},
        {"a sign", "Delta: -5 read\nGain: +5 read\n", ""},
        {"a number glued to its word", "Commands: 5read\n", ""},
        {"a malformed pair drops the whole line", "Commands: 5 read, write\n", ""},
        {"an empty pair", "Commands: 5 read,, 6 write\nQueue: 1 deep,\n", ""},
        {"a parenthesised aside", "Arrays: 1 (0 hidden, 0 off-line)\n", ""},
        {"no colon", "Controller 0 statistics 5 read\n", ""},
        {"an empty label", " : 5 read\n", ""},
        {"a label of punctuation alone", "--: 5 read\n", ""},
        {"a word of punctuation alone", "Commands: 5 ***\n", ""},
        {"hexadecimal", "Mask: 0x10 bits\n", ""},
        {"control characters reduce like punctuation", "Com\x1b[1mmands: 5 re\x01" "ad\n",
         "com_1mmands/re_ad=5"},
        {"a control character is no blank", "Commands: 5\x01read\n", ""},
        {"a stat seen again is added up", "Commands: 1 read\nCommands: 2 read, 3 write\ncommands: 4 READ\n",
         "commands/read=7 commands/write=3"},
        {"a sum that would overflow keeps the first count",
         "Bytes: 18446744073709551615 read\nBytes: 1 read\n", "bytes/read=18446744073709551615"},
        {"good lines around bad ones", "junk\nA: 1 x\n\n: :\nB: 2 y\n,,,\n", "a/x=1 b/y=2"},
        {"a line at its room", "Lbl: 1 " + std::string(kStatsLineRoom - 7, 'w') + "\n",
         "lbl/" + std::string(kStatsLineRoom - 7, 'w') + "=1"},
        {"a line over its room", "Lbl: 1 " + std::string(kStatsLineRoom - 6, 'w') + "\nNext: 2 z\n",
         "next/z=2"},
        {"the text ends at its first NUL", std::string("A: 1 x\nB: 2 y\0C: 3 z\n", 21), "a/x=1 b/y=2"},
    };
    // Each case compares the joined counts whole, so an extra, missing or reordered count fails.
    for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.counts) << c.name;
}

// A buffer filled to its last byte has no NUL: the text ends at the bound,
// and nothing behind it is read (the sanitizer build sees an overrun).
TEST(ControllerStats, AFullBufferEndsAtItsBound) {
    // Filled with line ends, so the empty lines between the two counts are passed over and the
    // buffer holds no NUL.
    std::vector<char> buffer(kStatsBufferRoom, '\n');
    const char line[] = "Commands: 12 read";
    memcpy(buffer.data(), line, sizeof line - 1);
    const char last[] = "Tail: 9 end";
    // The last line ends exactly at the final byte with no line end, so the parse takes it and
    // then stops at the bound.
    memcpy(buffer.data() + buffer.size() - (sizeof last - 1), last, sizeof last - 1);
    EXPECT_EQ(counts_text(parse_controller_stats(buffer.data(), buffer.size())),
              "commands/read=12 tail/end=9");
    // Cut before the last word: that line has a count without a word.
    EXPECT_EQ(counts_text(parse_controller_stats(buffer.data(), buffer.size() - 4)), "commands/read=12");
}

TEST(ControllerStats, CountsStopAtTheirLimit) {
    std::string text;
    // This builds 266 distinct labels, S0 through S265. Only s0..s255 are kept and the rest are
    // dropped.
    for (size_t i = 0; i < kMaxControllerCounts + 10; ++i) text += "S" + std::to_string(i) + ": 1 x\n";
    text += "S0: 1 x\n";  // an earlier count still adds up
    const auto counts = parse_controller_stats(text.data(), text.size());
    ASSERT_EQ(counts.size(), kMaxControllerCounts);
    // The repeated "S0" line adds to the first count even though the limit is reached, giving 1 +
    // 1 = 2.
    EXPECT_EQ(counts.front().value, 2u);
    EXPECT_EQ(counts.back().stat, "s" + std::to_string(kMaxControllerCounts - 1));
}

}  // namespace
