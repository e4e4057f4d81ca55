// The two faces of --watch (and of --wait --verbose):
//
//   - on a terminal, a frame of lines that is drawn again in place: per
//     array its level, state and members, and per running task a progress
//     bar with the percent, the rate and the time left. Every line fits
//     the width: the bar shrinks first, then the line is cut;
//   - anywhere else, one plain line per change of an array.
//
// A state that changed since the previous sample shows "(was OLD)" for
// one sample. With colour, states and failed or missing members are
// coloured and a change is shown in reverse video.
#pragma once

#include <string>
#include <vector>

#include "stat/watch_view.h"

// What the rate estimator says about an array's task.
struct TaskProgress {
    bool has_rate = false;
    double per_minute = 0;
    double seconds_left = -1;  // -1 while unknown
};

struct WatchDraw {
    const WatchSample* current = nullptr;
    const WatchSample* previous = nullptr;  // null for the first sample
    std::vector<TaskProgress> progress;     // per array of `current`
};

// The frame: a title line, then per group a line and its arrays. `width`
// is the terminal's width in columns.
std::vector<std::string> watch_frame(const WatchDraw& draw, const std::string& title, int width,
                                     bool color);

// The plain lines for what changed since the previous sample, each with
// `stamp` in front: every array at the first sample, then the arrays whose
// state, members, task or whole percent changed, and those that went.
std::vector<std::string> watch_change_lines(const WatchDraw& draw, const std::string& stamp,
                                            bool color);

// "45s", "22m18s", "3h05m", "12d04h"; "—" for a negative count.
std::string duration_text(double seconds);
