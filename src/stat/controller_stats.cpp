/*
 * Reads counts from the statistics text one line at a time. parse_controller_stats cuts the text
 * at its first NUL, splits it at each "\n" and hands every line to read_line. read_line keeps a
 * line only when its label and every comma-separated pair read cleanly. read_pair reads one count
 * and its word, stat_label_word reduces both the label and the word, and take merges each count
 * into the result by its (stat, kind).
 */
#include "stat/controller_stats.h"

#include <charconv>
#include <string_view>
#include <system_error>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// One "N word" pair, blanks around it already taken off; false when it
// has another form or N does not fit.
bool read_pair(std::string_view pair, uint64_t* value, std::string* kind) {
    const char* end = pair.data() + pair.size();
    const auto [after, error] = std::from_chars(pair.data(), end, *value);
    // Rejects a pair with no digits, a count that overflows (from_chars reports an error), a count
    // at the pair's end with no word, and a count glued to its word, as in "5read", where `after`
    // points at 'r'.
    if (error != std::errc() || after == pair.data() || after == end || !is_blank(*after)) return false;
    const std::string_view word = trimmed(std::string_view(after, static_cast<size_t>(end - after)));
    for (const char c : word)
        if (is_blank(c)) return false;
    *kind = stat_label_word(word.data(), word.size());
    return !kind->empty();
}

// The counts of one line, or none when any of its pairs is malformed.
bool read_line(std::string_view line, std::vector<ControllerCount>* counts) {
    // Only "\n" splits lines, so a trailing "\r" counts toward this limit.
    if (line.size() > kStatsLineRoom) return false;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view label = trimmed(line.substr(0, colon));
    const std::string stat = stat_label_word(label.data(), label.size());
    if (stat.empty()) return false;
    std::string_view rest = line.substr(colon + 1);
    while (true) {
        const size_t comma = rest.find(',');
        ControllerCount count{stat, {}, 0};
        // With no comma left, substr(0, npos) takes the rest of the line. An empty pair fails and
        // drops the whole line.
        if (!read_pair(trimmed(rest.substr(0, comma)), &count.value, &count.kind)) return false;
        counts->push_back(std::move(count));
        if (comma == std::string_view::npos) return true;
        rest.remove_prefix(comma + 1);
    }
}

// Adds a count to those taken: to its (stat, kind) when seen before.
void take(ControllerCount count, std::vector<ControllerCount>* out) {
    for (ControllerCount& seen : *out) {
        if (seen.stat != count.stat || seen.kind != count.kind) continue;
        // When the sum would overflow, the earlier value is kept and the new count is dropped. For
        // example, UINT64_MAX plus 1 stays UINT64_MAX.
        if (seen.value <= UINT64_MAX - count.value) seen.value += count.value;
        return;
    }
    // Past the limit, new (stat, kind) pairs are dropped, but counts for pairs already taken still
    // add up.
    if (out->size() < kMaxControllerCounts) out->push_back(std::move(count));
}

}  // namespace

std::string stat_label_word(const char* text, size_t size) {
    std::string out;
    bool gap = false;
    for (size_t i = 0; i < size; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if ((c < 'a' || c > 'z') && (c < '0' || c > '9')) {
            gap = true;
            continue;
        }
        // "_" goes in only between kept characters, so "Read-Errors (ECC)" becomes
        // read_errors_ecc, with no "_" at either end.
        if (gap && !out.empty()) out += '_';
        gap = false;
        out += c;
    }
    return out;
}

std::vector<ControllerCount> parse_controller_stats(const char* text, size_t size) {
    std::string_view rest(text, size);
    // When there is no NUL, find returns npos and substr keeps the whole text.
    rest = rest.substr(0, rest.find('\0'));
    std::vector<ControllerCount> out;
    std::vector<ControllerCount> line_counts;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        // Cleared for each line, because read_line may already have pushed pairs from a line it
        // later rejects.
        line_counts.clear();
        if (read_line(rest.substr(0, end), &line_counts))
            for (ControllerCount& count : line_counts) take(std::move(count), &out);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return out;
}
