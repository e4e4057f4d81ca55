/*
 * Turns watch samples into terminal text in two forms: watch_frame redraws every array with a
 * progress bar fitted to the width, and watch_change_lines writes one plain line per array that
 * changed. Both build a Line of toned pieces through array_line and add_member. paint turns a Line
 * into text, cutting it to a column budget and, when colour is on, wrapping each non-plain piece
 * in its escape code and a reset. When a previous sample is given, each array is looked up by
 * group and number and each member by disk, and changed states get a "(was OLD)" marker. Each
 * WatchDraw must hold one TaskProgress per array of its current sample, in the same order.
 */
#include "stat/watch_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// kChanged marks the "(was OLD)" pieces, and kBar marks the filled part of the progress bar.
enum class Tone { kPlain, kGood, kWarn, kBad, kBar, kChanged };

struct Piece {
    std::string text;
    Tone tone = Tone::kPlain;
};
using Line = std::vector<Piece>;

// Select Graphic Rendition codes of each tone.
const char* tone_code(Tone tone) {
    // kPlain has no code, so paint never wraps plain pieces; a value outside the enum also falls
    // through to the empty string.
    switch (tone) {
        case Tone::kGood: return "\033[32m";
        case Tone::kWarn: return "\033[33m";
        case Tone::kBad: return "\033[1;31m";
        case Tone::kBar: return "\033[36m";
        case Tone::kChanged: return "\033[7m";
        case Tone::kPlain: break;
    }
    return "";
}
// Written after each toned piece so its tone does not run into the next piece.
constexpr char kToneEnd[] = "\033[0m";

constexpr char kUnknown[] = "\xe2\x80\x94";  // "—"
constexpr int kBarMost = 40;  // columns of the bar on a wide terminal
constexpr int kBarLeast = 10;  // narrower than this, the bar is left out

// Columns of a UTF-8 text: every byte but continuation bytes.
int columns(const std::string& text) {
    // Every character counts as one column, which holds for ASCII and for kUnknown.
    int n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// The longest start of `text` within `room` columns.
std::string cut(const std::string& text, int room) {
    // used counts the characters started so far. The cut falls at the byte that would start
    // character room+1, so the continuation bytes of the last kept character stay. Room 0 gives an
    // empty text, and room 3 on "REBUILD" gives "REB".
    int used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts_character && used++ == room) return text.substr(0, i);
    }
    return text;
}

int line_columns(const Line& line) {
    int n = 0;
    for (const Piece& p : line) n += columns(p.text);
    return n;
}

// The line as text; cut at `width` columns unless `width` is negative.
std::string paint(const Line& line, int width, bool color) {
    std::string out;
    // A negative width means no cut: the budget becomes the line's own column count, which every
    // piece fits.
    int room = width < 0 ? line_columns(line) : width;
    for (const Piece& p : line) {
        const std::string text = cut(p.text, room);
        // The budget shrinks by what was kept, so once it reaches zero every later piece is cut to
        // empty.
        room -= columns(text);
        // An empty piece gets no escape codes, so a cut line carries no empty colour pairs.
        const bool toned = color && p.tone != Tone::kPlain && !text.empty();
        out += toned ? tone_code(p.tone) + text + kToneEnd : text;
    }
    return out;
}

std::string format(const char* pattern, double value) {
    char text[64];
    // snprintf cuts the text to what the 64-byte buffer holds and always ends it with a
    // terminator.
    snprintf(text, sizeof text, pattern, value);
    return text;
}

// Any other state word, including unknown ones, stays plain.
Tone state_tone(const std::string& state) {
    if (state == "NORMAL") return Tone::kGood;
    if (state == "DEGRADED") return Tone::kWarn;
    if (state == "FAILED" || state == "OFFLINE") return Tone::kBad;
    return Tone::kPlain;
}

// A null `was` adds nothing. Callers pass the old state only when it differs, so the marker lasts
// one sample.
void add_change(Line* line, const std::string* was) {
    if (was != nullptr) line->push_back({" (was " + *was + ")", Tone::kChanged});
}

void add_member(Line* line, const WatchMember& m, const WatchMember* before) {
    const bool plain = m.state == "NORMAL";
    // A missing member without a disk number is only "missing".
    const bool unnumbered = m.missing && m.disk <= 0;
    // The label is the state alone for an unnumbered missing member, else the disk number with
    // ":STATE" added unless NORMAL: member 7 FAILED reads "7:FAILED" and a NORMAL disk 2 reads
    // "2".
    std::string label = unnumbered ? m.state : std::to_string(m.disk);
    if (!plain && !unnumbered) label += ":" + m.state;
    line->push_back({" ", Tone::kPlain});
    // The failed flag decides the tone before the state does: failed is bad, NORMAL plain,
    // anything else a warning.
    line->push_back({label, m.failed ? Tone::kBad : plain ? Tone::kPlain : Tone::kWarn});
    // The old member is matched by disk number, so a member whose disk changed counts as new and
    // gets no marker.
    add_change(line, before != nullptr && before->state != m.state ? &before->state : nullptr);
}

// `gap` stands between the parts: wide in the frame, narrow in a line.
Line array_line(const WatchArray& a, const WatchArray* before, const std::string& gap) {
    // The state gets its own piece so that only the state word is coloured.
    Line line{{"array " + std::to_string(a.number) + gap + a.level + gap, Tone::kPlain},
              {a.state, state_tone(a.state)}};
    add_change(&line, before != nullptr && before->state != a.state ? &before->state : nullptr);
    line.push_back({gap + "disks", Tone::kPlain});
    for (const WatchMember& m : a.members)
        add_member(&line, m, before != nullptr ? find_watch_member(*before, m.disk) : nullptr);
    return line;
}

std::string percent_text(double percent) { return format("%.2f%%", percent); }

std::string rate_text(const WatchArray& a, const TaskProgress& p) {
    // A paused task shows "paused" even when a rate is known, and its time left shows as unknown.
    if (a.paused) return "paused";
    return p.has_rate ? format("%.2f%%/min", p.per_minute) : kUnknown;
}

std::string left_text(const WatchArray& a, const TaskProgress& p) {
    if (a.paused || p.seconds_left < 0) return kUnknown;
    return duration_text(p.seconds_left) + " left";
}

// The task's line without the bar, and where the bar goes.
Line task_line(const WatchArray& a, const TaskProgress& p, size_t* bar_at) {
    // %-8s pads the task name to eight columns before the space; snprintf cuts a name that
    // overflows the 32-byte buffer.
    char name[32];
    snprintf(name, sizeof name, "%-8s ", a.task.c_str());
    Line line{{std::string("    ") + name, Tone::kPlain}};
    *bar_at = line.size();
    char percent[16];
    // The percent is right-aligned in seven columns, so 42.50% becomes " 42.50%" and 100.00% still
    // fits.
    snprintf(percent, sizeof percent, "%7s", percent_text(a.percent).c_str());
    line.push_back({percent + ("  " + rate_text(a, p)) + "  " + left_text(a, p), Tone::kPlain});
    return line;
}

void insert_bar(Line* line, size_t at, int bar_columns, double percent) {
    // Clamping keeps filled within 0..bar_columns. With 42.5% on 40 columns, filled is
    // lround(17.0) = 17, which leaves 23 dashes.
    const double share = std::clamp(percent, 0.0, 100.0) / 100.0;
    const int filled = static_cast<int>(std::lround(share * bar_columns));
    line->insert(line->begin() + static_cast<long>(at),
                 {{"[", Tone::kPlain},
                  {std::string(static_cast<size_t>(filled), '#'), Tone::kBar},
                  {std::string(static_cast<size_t>(bar_columns - filled), '-'), Tone::kPlain},
                  {"] ", Tone::kPlain}});
}

std::string task_frame_line(const WatchArray& a, const TaskProgress& p, int width, bool color) {
    size_t bar_at = 0;
    Line line = task_line(a, p, &bar_at);
    // The bar costs its own columns plus three for "[" and "] ", so this is the widest bar that
    // keeps the line within width, capped at kBarMost. For the 44-column REBUILD line it is 10 at
    // width 57; at width 56 it would be 9, so the bar is dropped and paint cuts only if the text
    // alone is too wide.
    const int bar_columns = std::min(kBarMost, width - line_columns(line) - 3);
    if (bar_columns >= kBarLeast) insert_bar(&line, bar_at, bar_columns, a.percent);
    return paint(line, width, color);
}

const WatchArray* before_of(const WatchDraw& draw, const WatchArray& a) {
    // Null for the first sample and for an array the previous sample did not have.
    return draw.previous != nullptr ? find_watch_array(*draw.previous, a) : nullptr;
}

bool members_differ(const WatchArray& a, const WatchArray& b) {
    // Members are compared by position, disk and state; a change in only the failed or missing
    // flag does not count.
    if (a.members.size() != b.members.size()) return true;
    for (size_t i = 0; i < a.members.size(); ++i)
        if (a.members[i].disk != b.members[i].disk || a.members[i].state != b.members[i].state)
            return true;
    return false;
}

bool worth_a_line(const WatchArray& a, const WatchArray* before) {
    // Without a previous sample every array is new. The percent counts in whole numbers only: 42.5
    // to 42.9 gives no line, while 42.9 to 43.0 does.
    if (before == nullptr) return true;
    return a.state != before->state || members_differ(a, *before) || a.task != before->task ||
           a.paused != before->paused ||
           std::floor(a.percent) != std::floor(before->percent);
}

std::string change_line(const WatchDraw& draw, size_t i, const std::string& stamp, bool color) {
    const WatchArray& a = draw.current->arrays[i];
    Line line = array_line(a, before_of(draw, a), " ");
    // The stamp and group lead the line, since change lines stand alone without the frame's group
    // headers.
    line.insert(line.begin(), {stamp + "group " + std::to_string(a.group) + " ", Tone::kPlain});
    if (!a.task.empty()) {
        // progress is indexed like current's arrays, so i must be the array's position there.
        const TaskProgress& p = draw.progress[i];
        line.push_back({"; " + a.task + " " + percent_text(a.percent) + ", " + rate_text(a, p) +
                            ", " + left_text(a, p),
                        Tone::kPlain});
    }
    // Width -1: change lines are never cut.
    return paint(line, -1, color);
}

bool error_is_new(const WatchDraw& draw) {
    // No error line appears while every group was read; otherwise the error is repeated only when
    // its text differs from the previous sample's.
    if (draw.current->read) return false;
    return draw.previous == nullptr || draw.previous->error != draw.current->error;
}

}  // namespace

std::string duration_text(double seconds) {
    // Seconds are rounded before the unit is chosen, so 59.6 becomes "1m00s". Hours run up to
    // 99h59m (359999 s), and from 360000 s on the text gives days and hours, so 360000 reads
    // "4d04h".
    if (seconds < 0) return kUnknown;
    const long long s = std::llround(seconds);
    char text[48];
    if (s < 60)
        snprintf(text, sizeof text, "%llds", s);
    else if (s < 3600)
        snprintf(text, sizeof text, "%lldm%02llds", s / 60, s % 60);
    else if (s < 100 * 3600)
        snprintf(text, sizeof text, "%lldh%02lldm", s / 3600, s / 60 % 60);
    else
        snprintf(text, sizeof text, "%lldd%02lldh", s / 86400, s / 3600 % 24);
    return text;
}

std::vector<std::string> watch_frame(const WatchDraw& draw, const std::string& title, int width,
                                     bool color) {
    // The title is cut to the width too, and the error line follows only when some group was not
    // read.
    std::vector<std::string> lines{paint({{title, Tone::kPlain}}, width, color)};
    if (!draw.current->read)
        lines.push_back(paint({{"qzstat: " + draw.current->error, Tone::kBad}}, width, color));
    // A group line is written whenever the group differs from the previous array's. watch_sample
    // emits arrays group by group, so each group gets one header.
    int group = -1;
    for (size_t i = 0; i < draw.current->arrays.size(); ++i) {
        const WatchArray& a = draw.current->arrays[i];
        if (a.group != group) {
            group = a.group;
            lines.push_back(paint({{"group " + std::to_string(group), Tone::kPlain}}, width, color));
        }
        Line line = array_line(a, before_of(draw, a), "  ");
        line.insert(line.begin(), {"  ", Tone::kPlain});
        lines.push_back(paint(line, width, color));
        // Only arrays with a task get a second line, paused ones included.
        if (!a.task.empty()) lines.push_back(task_frame_line(a, draw.progress[i], width, color));
    }
    return lines;
}

std::vector<std::string> watch_change_lines(const WatchDraw& draw, const std::string& stamp,
                                            bool color) {
    std::vector<std::string> lines;
    if (error_is_new(draw))
        lines.push_back(stamp + paint({{"qzstat: " + draw.current->error, Tone::kBad}}, -1, color));
    for (size_t i = 0; i < draw.current->arrays.size(); ++i) {
        const WatchArray& a = draw.current->arrays[i];
        if (worth_a_line(a, before_of(draw, a))) lines.push_back(change_line(draw, i, stamp, color));
    }
    // Without a previous sample nothing can have gone.
    if (draw.previous == nullptr) return lines;
    // Arrays of the previous sample that are absent from the current one get a plain "gone" line,
    // after the lines for the current arrays.
    for (const WatchArray& a : draw.previous->arrays)
        if (find_watch_array(*draw.current, a) == nullptr)
            lines.push_back(stamp + "group " + std::to_string(a.group) + " array " +
                            std::to_string(a.number) + " gone");
    return lines;
}
