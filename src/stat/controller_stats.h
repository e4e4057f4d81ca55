// The counts in a controller group's statistics text, the free text that
// KX_BufferPrintApiGetStats writes (and qzadm -M -gs prints). The text is
// the controller's own and differs by firmware, so only one form of line
// is read and every other line is passed over:
//
//   Label: N word, N word, ...
//
// blanks before the label and around each pair, N a decimal count that
// fits in 64 bits and word one run of characters without blanks or
// commas. Such a line gives the counts (label, word, N). The heading, a
// line such as "Uptime: 12 days 04:17:33", a line longer than
// kStatsLineRoom or any of whose pairs does not have that form, and a
// count that overflows are skipped, never an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The buffer the statistics call writes into.
constexpr size_t kStatsBufferRoom = 32768;
// The longest line read, line end not counted; a longer one is skipped.
constexpr size_t kStatsLineRoom = 256;
// The most counts taken from one text; the ones after are skipped.
constexpr size_t kMaxControllerCounts = 256;

struct ControllerCount {
    std::string stat;  // the line's label, reduced (see stat_label_word)
    std::string kind;  // the word after the count, reduced
    uint64_t value = 0;
};

// The counts of the text at `text`, which ends at its first NUL or after
// `size` bytes, whichever comes first. Each (stat, kind) appears once, in
// the order first seen; one seen again (several controllers in the group,
// or words that reduce alike) is added to it, unless the sum would
// overflow.
std::vector<ControllerCount> parse_controller_stats(const char* text, size_t size);

// A label or word as a label value: lower case letters and digits kept
// (upper case ones lowered), every run of other bytes one "_", none at
// either end. "" when nothing is left.
std::string stat_label_word(const char* text, size_t size);
