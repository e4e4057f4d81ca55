// The console's rule: what a conversion writes is shown printable, each
// control character as "?", while the format's own text prints as written.
#include "text/control_chars.h"

#include <gtest/gtest.h>

#include <string>

#include "support/capture_output.h"
#include "text/console.h"

namespace {

template <typename Print>
std::string printed(Print print) {
    CaptureOutput capture;
    print();
    return capture.text();
}

TEST(ControlChars, EveryByteOfAConversion) {
    for (int value = 1; value < 256; ++value) {
        const char text[] = {'<', static_cast<char>(value), '>', '\0'};
        const bool control = value < 0x20 || value == 0x7f;
        const std::string expected = std::string("[<") + (control ? '?' : static_cast<char>(value)) + ">]\n";
        EXPECT_EQ(printed([&] { qz_printf("[%s]\n", text); }), expected) << value;
        EXPECT_EQ(printed([&] { qz_printf("%c\n", value); }), expected.substr(2, 1) + "\n") << value;
    }
}

TEST(ControlChars, TheFormatsOwnTextStandsAsWritten) {
    const struct {
        std::string out, expected;
    } cases[] = {
        // Line ends, tabs and returns before the first conversion and after the last.
        {printed([] { qz_printf("\tFlash Fail!\nError: Invalid flash image - %s\n", "a\nb\tc"); }),
         "\tFlash Fail!\nError: Invalid flash image - a?b?c\n"},
        {printed([] { qz_printf("\rUpdating Controller %d: [%d%%]", 1, 40); }), "\rUpdating Controller 1: [40%]"},
        {printed([] { qz_printf("\n%sSource Type\n", "\r"); }), "\n?Source Type\n"},
        {printed([] { qz_printf("%s%%\n\n", "\x1b[2J"); }), "?[2J%\n\n"},
        {printed([] { qz_printf("no conversion\t\x7f\n"); }), "no conversion\t\x7f\n"},
        // "%%" writes one '%', on either side.
        {printed([] { qz_printf("100%% done\t%s%%%d\n%%\n", "\t", 5); }), "100% done\t?%5\n%\n"},
        {printed([] { qz_printf("%%%%\t%%\n"); }), "%%\t%\n"},
        // Widths, padding and cuts count as before: one character for one.
        {printed([] { qz_printf("|%-6s|%3s|%.3s|\n", "\x1b", "\x7f", "a\x01" "bcd"); }), "|?     |  ?|a?b|\n"},
        {printed([] { qz_printf("%-4d %-8s %s\n", 7, "OK\x01", "M\x1b"); }), "7    OK?      M?\n"},
        // A control character between two conversions is shown like theirs.
        {printed([] { qz_printf("%d\n%s\n", 1, "x"); }), "1?x\n"},
        {printed([] { qz_printf_dynamic("<%s> %d\n", "\x1b]0;t\a", 5); }), "<?]0;t?> 5\n"},
        {printed([] { qz_print_text("own\ttext\nof lines\n"); }), "own\ttext\nof lines\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, c.expected);
}

// A line longer than the room kept for the common one is shown whole, by
// the same rule.
TEST(ControlChars, LongLines) {
    std::string text(5000, 'x');
    text[4000] = '\x1b';
    std::string expected = "[" + text + "]\n";
    expected[4001] = '?';
    EXPECT_EQ(printed([&] { qz_printf("[%s]\n", text.c_str()); }), expected);
}

}  // namespace
