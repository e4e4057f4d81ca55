/*
 * Checks watch_frame and watch_change_lines on small hand-built samples, then checks the unit
 * boundaries of duration_text. The frame tests cover how the progress bar shrinks and then
 * disappears as the width falls, how unknown rates and paused tasks read, where colour codes go,
 * and that a "(was OLD)" marker lasts one sample. The change-line test checks which samples yield
 * lines. Every sample is marked read, so no output carries an error line.
 */
#include "stat/watch_render.h"

#include <gtest/gtest.h>

namespace {

WatchMember member(int disk, const char* state, bool failed = false, bool missing = false) {
    WatchMember m;
    m.disk = disk;
    m.state = state;
    m.failed = failed;
    m.missing = missing;
    return m;
}

// One RAID1 array in group 1 with NORMAL members 7 and 2 running a REBUILD; the defaults give the
// DEGRADED 42.5% case most tests use.
WatchArray rebuilding(const char* state = "DEGRADED", double percent = 42.5) {
    WatchArray a;
    a.group = 1;
    a.number = 1;
    a.level = "RAID1";
    a.state = state;
    a.members = {member(7, "NORMAL"), member(2, "NORMAL")};
    a.task = "REBUILD";
    a.percent = percent;
    return a;
}

// read is set so that neither renderer adds the error line.
WatchSample sample(std::vector<WatchArray> arrays) {
    WatchSample s;
    s.read = true;
    s.arrays = std::move(arrays);
    return s;
}

// A rate of 3.93%/min with 880 seconds left, which duration_text writes as "14m40s".
const TaskProgress kKnown{true, 3.93, 880};

// Columns of a line without colour.
int columns(const std::string& line) {
    // Counts like the renderer: one column per byte that is not a UTF-8 continuation byte, so the
    // dash counts as one.
    int n = 0;
    for (unsigned char c : line) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

TEST(WatchFrame, TheBarShrinksBeforeTextIsCut) {
    const WatchSample s = sample({rebuilding()});
    const WatchDraw draw{&s, nullptr, {kKnown}};
    // Without a bar the text is 44 columns, and the bar takes its width plus 3. At widths 100 and
    // 70 the bar is min(40, width - 47): 40 and 23 columns. At 57 it is exactly 10, the least
    // allowed; at 56 it would be 9, so it goes, and at 30 the bare text is cut to 30 columns.
    const struct {
        int width;
        const char* task_line;
    } cases[] = {
        {100, "    REBUILD  [#################-----------------------]  42.50%  3.93%/min  14m40s left"},
        {70, "    REBUILD  [##########-------------]  42.50%  3.93%/min  14m40s left"},
        {57, "    REBUILD  [####------]  42.50%  3.93%/min  14m40s left"},
        {56, "    REBUILD   42.50%  3.93%/min  14m40s left"},
        {30, "    REBUILD   42.50%  3.93%/mi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const std::vector<std::string> lines = watch_frame(draw, "title", c.width, false);
        // The frame holds title, group, array and task lines, so the task line is the fourth.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[3], c.task_line);
        // Every line, not only the task line, must fit the width.
        for (const std::string& line : lines) EXPECT_LE(columns(line), c.width) << line;
    }
}

TEST(WatchFrame, UnknownRateAndPausedTask) {
    WatchArray paused = rebuilding();
    paused.number = 2;
    paused.paused = true;
    const WatchSample s = sample({rebuilding(), paused});
    const WatchDraw draw{&s, nullptr, {TaskProgress{}, kKnown}};
    // With the dash for both rate and time left the text is 26 columns, leaving a 21-column bar
    // with lround(8.925) = 9 filled. With "paused" it is 31 columns, leaving a 16-column bar with
    // 7 filled.
    const std::vector<std::string> lines = watch_frame(draw, "title", 50, false);
    // Both arrays share group 1: the title and one group line, then array and task lines for each.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "    REBUILD  [#########------------]  42.50%  \xe2\x80\x94  \xe2\x80\x94");
    EXPECT_EQ(lines[5], "    REBUILD  [#######---------]  42.50%  paused  \xe2\x80\x94");
}

TEST(WatchFrame, ColourOnlyWhenAskedAndFailedMembersMarked) {
    WatchArray a = rebuilding();
    // The missing member has disk 0, so it shows as "missing" without a number; it and member 7
    // are both failed and take the bad tone.
    a.members = {member(7, "FAILED", true), member(0, "missing", true, true), member(2, "NORMAL")};
    const WatchSample s = sample({a});
    const WatchDraw draw{&s, nullptr, {kKnown}};
    const std::vector<std::string> plain = watch_frame(draw, "title", 100, false);
    EXPECT_EQ(plain[2], "  array 1  RAID1  DEGRADED  disks 7:FAILED missing 2");
    // Without colour, no line may contain an escape byte.
    for (const std::string& line : plain) EXPECT_EQ(line.find('\033'), std::string::npos);
    const std::vector<std::string> coloured = watch_frame(draw, "title", 100, true);
    EXPECT_EQ(coloured[2],
              "  array 1  RAID1  \033[33mDEGRADED\033[0m  disks \033[1;31m7:FAILED\033[0m "
              "\033[1;31mmissing\033[0m 2");
}

TEST(WatchFrame, AChangeShowsForOneSample) {
    // Between the first and second samples only the array state and member 2 change; member 7
    // stays NORMAL and gets no marker.
    WatchArray before = rebuilding("NORMAL");
    before.members[1] = member(2, "NORMAL");
    WatchArray after = rebuilding("DEGRADED");
    after.members[1] = member(2, "FAILED", true);
    const WatchSample first = sample({before}), second = sample({after}), third = sample({after});
    const WatchDraw changed{&second, &first, {kKnown}};
    EXPECT_EQ(watch_frame(changed, "t", 100, false)[2],
              "  array 1  RAID1  DEGRADED (was NORMAL)  disks 7 2:FAILED (was NORMAL)");
    EXPECT_EQ(watch_frame(changed, "t", 100, true)[2],
              "  array 1  RAID1  \033[33mDEGRADED\033[0m\033[7m (was NORMAL)\033[0m  disks 7 "
              "\033[1;31m2:FAILED\033[0m\033[7m (was NORMAL)\033[0m");
    // Nothing differs between the third sample and the second, so the markers are gone.
    const WatchDraw steady{&third, &second, {kKnown}};
    EXPECT_EQ(watch_frame(steady, "t", 100, false)[2], "  array 1  RAID1  DEGRADED  disks 7 2:FAILED");
}

TEST(WatchChangeLines, OneLinePerChange) {
    WatchArray other = rebuilding("NORMAL");
    other.number = 2;
    other.task.clear();
    const WatchSample first = sample({rebuilding("DEGRADED", 42.5), other});
    const WatchSample same_percent = sample({rebuilding("DEGRADED", 42.9), other});
    const WatchSample next_percent = sample({rebuilding("DEGRADED", 43.0), other});
    const WatchSample gone = sample({rebuilding("DEGRADED", 43.0)});
    // The second array has no task, so its default progress is never read.
    auto lines = [](const WatchSample& now, const WatchSample* before) {
        return watch_change_lines(WatchDraw{&now, before, {kKnown, {}}}, "T ", false);
    };
    EXPECT_EQ(lines(first, nullptr),
              (std::vector<std::string>{
                  "T group 1 array 1 RAID1 DEGRADED disks 7 2; REBUILD 42.50%, 3.93%/min, 14m40s left",
                  "T group 1 array 2 RAID1 NORMAL disks 7 2"}));
    // 42.5 and 42.9 share the whole percent 42, so nothing is written.
    EXPECT_TRUE(lines(same_percent, &first).empty());
    EXPECT_EQ(lines(next_percent, &same_percent),
              (std::vector<std::string>{
                  "T group 1 array 1 RAID1 DEGRADED disks 7 2; REBUILD 43.00%, 3.93%/min, 14m40s left"}));
    // Array 1 did not change, so only the line for the missing array 2 remains.
    EXPECT_EQ(lines(gone, &next_percent), (std::vector<std::string>{"T group 1 array 2 gone"}));
}

TEST(DurationText, Units) {
    // These are the edges of each unit: 59.4 rounds down to 59 seconds, 3599 is the last minutes
    // value, 359999 the last hours value, and 360000 (100 hours) the first in days.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{-1, "\xe2\x80\x94"}, {0, "0s"},          {59.4, "59s"},      {60, "1m00s"},
                 {880, "14m40s"},      {3599, "59m59s"},   {3600, "1h00m"},    {359999, "99h59m"},
                 {360000, "4d04h"},    {864000, "10d00h"}};
    for (const auto& c : cases) EXPECT_EQ(duration_text(c.seconds), c.text) << c.seconds;
}

}  // namespace
