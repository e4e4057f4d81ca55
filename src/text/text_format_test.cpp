// qz_snprintf and the console's lines against the C library's snprintf:
// every format of these tables (those the tool's listings use among them),
// with every argument of its row, gives the same text, the same returned
// length, and the same cut at every room.
#include "text/text_format.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/capture_output.h"
#include "text/console.h"

namespace {

// Formats with both at rooms 0, 1, 4 and enough, comparing the buffers
// whole (the bytes past the NUL must be left alone, too).
template <typename... Args>
void expect_same(const char* format, Args... args) {
    for (size_t room : {size_t{0}, size_t{1}, size_t{4}, size_t{200}}) {
        std::string ours(208, '#');
        std::string theirs(208, '#');
        const int n = qz_snprintf(ours.data(), room, format, args...);
        const int m = snprintf(theirs.data(), room, format, args...);
        EXPECT_EQ(n, m) << "format \"" << format << "\" room " << room;
        EXPECT_EQ(ours, theirs) << "format \"" << format << "\" room " << room;
    }
}

TEST(TextFormat, IntegersAsTheCLibraryWritesThem) {
    const char* const formats[] = {"%d", "%i", "%5d", "%-5d", "%05d", "%-05d", "%0-5d", "%1d", "%2d|",
                                   "<%-12d>", "%u", "%x", "%X", "%08x", "0x%04x", "%-4u!", "%%%d%%"};
    const int values[] = {0, 1, -1, 7, 42, -42, 65535, 123456789, INT_MAX, INT_MIN};
    for (const char* format : formats)
        for (int value : values) expect_same(format, value);
}

// Signed fields with no flag but '-' are written with their sign as part
// of the text: widths around the longest values, short and long.
TEST(TextFormat, PlainSignedFieldsAroundTheirWidths) {
    const char* const formats[] = {"%lld|", "%-3lld|", "%16lld|", "%-17lld|", "%19lld|",
                                   "%-20lld|", "%21lld|", "%-1lld|"};
    const long long values[] = {0, -1, 7, -1234567, LLONG_MIN, LLONG_MAX, -999999999999999LL};
    for (const char* format : formats)
        for (long long value : values) expect_same(format, value);
}

TEST(TextFormat, LengthModifiersReadTheirOwnTypes) {
    const int64_t wide[] = {0, -1, INT64_MIN, INT64_MAX, 0x1a2b3c4d5eLL};
    for (int64_t v : wide) {
        expect_same("%016" PRIx64 "|%" PRId64 "|%" PRIu64 "|%20" PRIX64, static_cast<uint64_t>(v), v,
                    static_cast<uint64_t>(v), static_cast<uint64_t>(v));
        expect_same("%ld %lu %lx", static_cast<long>(v), static_cast<unsigned long>(v),
                    static_cast<unsigned long>(v));
        expect_same("%lld %llu %jd %ju", static_cast<long long>(v), static_cast<unsigned long long>(v),
                    static_cast<intmax_t>(v), static_cast<uintmax_t>(v));
        expect_same("%zu %zx %td", static_cast<size_t>(v), static_cast<size_t>(v),
                    static_cast<ptrdiff_t>(v));
        // Narrow modifiers cut the promoted int to their own width.
        expect_same("%hd %hu %hhd %hhu %hx %hhx", static_cast<int>(v), static_cast<int>(v),
                    static_cast<int>(v), static_cast<int>(v), static_cast<int>(v), static_cast<int>(v));
    }
}

TEST(TextFormat, TextsAndCharacters) {
    const char* const formats[] = {"%s",    "[%10s]", "[%-10s]", "%.3s", "%-8.2s|", "%.0s|", "%.s|",
                                   "%-s",   "%1s",    "%.15s",   "%7s %-3s"};
    const char* const texts[] = {"", "a", "RAID5", "exactly-ten", "a longer text than the width"};
    for (const char* format : formats)
        for (const char* text : texts) expect_same(format, text, text);
    // A precision reads no further than it says: the text needs no NUL.
    const char unterminated[3] = {'a', 'b', 'c'};
    expect_same("%.3s|%.2s", unterminated, unterminated);
    for (char c : {'a', ' ', '%', '\x7f'}) {
        expect_same("%c", c);
        expect_same("[%3c][%-3c]", c, c);
    }
}

TEST(TextFormat, StarWidthsAndPrecisions) {
    for (int width : {0, 1, 5, -5, -1, 30, -30}) {
        expect_same("[%*s]", width, "abc");
        expect_same("[%*d]", width, -17);
        expect_same("[%-*d]", width, 17);
        expect_same("[%0*d]", width, -17);
        expect_same("[%.*s]", width, "abcdef");
        expect_same("[%*.*s]", width, width, "abcdef");
    }
}

// Texts and padding of every length up to a few times the block sizes of
// the copies, so each way of copying them meets its edges.
TEST(TextFormat, TextsAndPaddingOfEveryLength) {
    const std::string letters(40, 'q');
    for (int length = 0; length <= 40; ++length) {
        const std::string text = letters.substr(0, static_cast<size_t>(length));
        for (int width : {0, 3, 8, 17, 40}) {
            expect_same("<%*s>", width, text.c_str());
            expect_same("<%-*s>", width, text.c_str());
        }
        expect_same("%s%s|", text.c_str(), text.c_str());
        expect_same("[%*d]", length, -length);
    }
}

// Widths written in the format, one to three digits long, on texts and
// numbers that fall short of them, fill them and pass them.
TEST(TextFormat, WrittenWidthsOfEveryLength) {
    const char* const formats[] = {"<%1s|%1d>",     "<%9s|%-9d>",   "<%10s|%10u>",  "<%-17s|%17x>",
                                   "<%-99s|%99X>",  "<%100s|%-100d>", "<%-5s|%-5d>", "<%12s|%-12lu>"};
    const std::string letters(120, 'q');
    for (const char* format : formats) {
        for (size_t length : {size_t{0}, size_t{1}, size_t{9}, size_t{10}, size_t{17}, size_t{99}, size_t{101}}) {
            const std::string text = letters.substr(0, length);
            if (strstr(format, "lu") != nullptr)
                expect_same(format, text.c_str(), 1234567890123UL);
            else
                expect_same(format, text.c_str(), -123456789);
        }
    }
}

// Literal runs of every length between conversions and at the ends.
TEST(TextFormat, LiteralRunsOfEveryLength) {
    const std::string letters(40, 'r');
    for (size_t length = 0; length <= 40; ++length) {
        const std::string run = letters.substr(0, length);
        expect_same((run + "%s" + run + "%d" + run).c_str(), "x", 5);
    }
}

// Conversions, flags and precisions of every other kind.
TEST(TextFormat, OtherConversions) {
    expect_same("%s %05.2f%%", "done", 42.5);
    expect_same("%d %-5.2f %s", 3, 0.125, "x");
    expect_same("%+d % d %#x %#o %o", 5, 5, 255, 8, 8);
    expect_same("%.3d|%8.5u", 7, 12u);
    expect_same("%p", static_cast<void*>(nullptr));
    expect_same("[%s] [%.3s]", static_cast<const char*>(nullptr), static_cast<const char*>(nullptr));
    expect_same("[%05s] [%05c]", "ab", 'x');
    expect_same("[%5%] %d", 3);
    expect_same("%*d|%*d", -5000, 5, 5000, 6);
    expect_same("%99999d|", 1);
    expect_same("%e %g %a", 1.5, 1e-5, 0.5);
}

TEST(TextFormat, LongTextsAreCountedWhole) {
    const std::string text(5000, 'z');
    std::string out(100, '#');
    EXPECT_EQ(qz_snprintf(out.data(), 50, "%s.%d", text.c_str(), 12), 5003);
    EXPECT_EQ(out.substr(0, 50), std::string(49, 'z') + '\0');
    EXPECT_EQ(out[50], '#');
}

}  // namespace

namespace {

// A line as the console prints it: the text vsnprintf writes (these
// arguments hold no control character).
template <typename... Args>
void expect_same_line(const char* format, Args... args) {
    char theirs[512];
    const int m = snprintf(theirs, sizeof theirs, format, args...);
    ASSERT_GE(m, 0);
    ASSERT_LT(m, 400);
    CaptureOutput capture;
    EXPECT_EQ(qz_printf_dynamic(format, args...), m) << "format \"" << format << "\"";
    EXPECT_EQ(capture.text(), std::string(theirs, static_cast<size_t>(m))) << "format \"" << format << "\"";
}

// Texts and numbers of many lengths, in fields narrower and wider than
// them, on either side; the disk line of the listing among them.
TEST(TextFormat, ConsoleLines) {
    const char* const formats[] = {"%s|%d\n",       "%-4s %4d\n",     "[%-8s][%8d]",  "%7s %-7d %s",
                                   "%-16s|%16d|",   "%15s|%-15d|",    "%-17s|%17d|",  "%1s:%1d  %-s",
                                   "%s, then a run far longer than one move: %d",
                                   "%-3s and then a run of forty characters or so%-9d%s"};
    const std::string letters(40, 'w');
    for (const char* format : formats) {
        for (size_t length = 0; length <= 20; ++length) {
            const std::string text = letters.substr(0, length);
            for (int value : {0, 7, -7, 123456, -2147483647, INT_MIN})  // INT_MIN: the longest int
                expect_same_line(format, text.c_str(), value, text.c_str());
        }
    }
    expect_same_line("%-4d %-8s %-7s %-12s %-7s %7s %7s %7s %s %s %s %1d:%1d  %-15s %-8s %-s\n", 17, "NORMAL",
                     "Disk", "SATA-II/NCQ", "3Gb/sec", "1000.2GB", "500.1GB", "0.0MB", "-", "RW", " on  ", 0, 7,
                     "QZ Disk 1TB", "FW1.0", "SN100017");
    expect_same_line("%lld|%-20lld|%20llu|%x|%016llx", LLONG_MIN, LLONG_MAX, ULLONG_MAX, 0xbeefu, 0xabcULL);
    const std::string run(17, 'p');
    for (size_t length = 14; length <= 17; ++length) {
        const std::string format = run.substr(0, length) + "%%|%d" + run.substr(0, length) + "%%";
        expect_same_line(format.c_str(), 5);
    }
}

// Unsigned and hexadecimal fields with zeros up to their width: every
// number of digits a value can have.
TEST(TextFormat, ZeroPaddedUnsignedFields) {
    const char* const formats[] = {"%016llx|", "0x%04llX|", "%020llu|", "%021llx|", "%017llX|",
                                   "%-016llx|", "%0-8llu|", "%01llx|", "%08llx %s"};
    for (const char* format : formats) {
        for (int bits = 0; bits <= 64; ++bits) {
            const unsigned long long value = bits == 0 ? 0 : ~0ULL >> (64 - bits);
            for (unsigned long long v : {value, value & 0xa5a5a5a5a5a5a5a5ULL, value ^ (value >> 1)})
                expect_same_line(format, v, "x");
        }
    }
    expect_same("%020llx|%021llX", 0xabcdef0123456789ULL, 0xabcdef0123456789ULL);
}

}  // namespace
