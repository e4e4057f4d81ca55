#include "stat/watch_loop.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <tuple>

#include "platform/host.h"
#include "platform/terminal.h"
#include "platform/test_tuning.h"
#include "qz_stdout_check.h"
#include "stat/stat_main.h"
#include "stat/watch_rate.h"
#include "stat/watch_render.h"
#include "stat/watch_wait.h"

namespace {

// The clock of the samples: a steady clock and real waits, or under test
// one line of the step file per wait and the interval as the time it took.
// The step file is opened at the first wait, so that the first sample is
// shown before a FIFO waits for its writer.
class SampleClock {
public:
    SampleClock() : step_path_(test_tuning::watch_step_file()) {}
    ~SampleClock() {
        if (steps_ != nullptr) fclose(steps_);
    }
    SampleClock(const SampleClock&) = delete;
    SampleClock& operator=(const SampleClock&) = delete;

    double now() const {
        if (step_path_ != nullptr) return stepped_;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    // Waits `seconds`; false when the steps have run out.
    bool wait(double seconds) {
        qz_note_stdout(fflush(stdout) == 0);
        if (ferror(stdout)) return false;  // nobody sees it: the run ends with the write error
        if (step_path_ == nullptr) {
            host::operations.sleep_ms(static_cast<unsigned>(seconds * 1000.0 + 0.5));
            return true;
        }
        if (steps_ == nullptr) steps_ = fopen(step_path_, "r");
        char line[64];
        stepped_ += seconds;
        return steps_ != nullptr && fgets(line, sizeof line, steps_) != nullptr;
    }

private:
    const char* step_path_;
    FILE* steps_ = nullptr;
    double stepped_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

enum class Face { kQuiet, kLive, kLines };

using TaskKey = std::tuple<int, int, std::string>;  // group, array, task

class Watcher {
public:
    Watcher(const StatRequest& request, bool shown) : request_(request) {
        face_ = !shown ? Face::kQuiet : terminal::output_is_terminal() ? Face::kLive : Face::kLines;
        const WatchColor c = request.watch.color;
        color_ = c == WatchColor::kAlways ||
                 (c == WatchColor::kAuto && face_ == Face::kLive && !terminal::no_color_asked());
        if (face_ == Face::kLive) terminal::live_begin();
    }
    ~Watcher() {
        if (face_ == Face::kLive) terminal::live_end();
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Takes a reading as the newest sample and shows it.
    void take(const StatState& state, const char* title) {
        previous_ = std::move(current_);
        current_ = watch_sample(state, request_.watch.arrays);
        has_previous_ = has_current_;
        has_current_ = true;
        WatchDraw draw{&current_, has_previous_ ? &previous_ : nullptr, estimate()};
        // The live view names the time of its reading: the controller's
        // clock, which the rates are taken over.
        if (face_ == Face::kLive) {
            std::string read_at = stamp();
            if (!read_at.empty()) read_at.pop_back();  // its blank before a line
            draw_frame(watch_frame(draw, std::string(title) + "; read " + read_at, width(), color_));
        }
        if (face_ == Face::kLines) print_lines(watch_change_lines(draw, stamp(), color_));
    }

    const WatchSample& current() const { return current_; }
    const WatchSample* previous() const { return has_previous_ ? &previous_ : nullptr; }
    SampleClock& clock() { return clock_; }
    bool shown() const { return face_ != Face::kQuiet; }

private:
    // Feeds every running task's percent to its estimator; tasks that
    // ended lose theirs.
    std::vector<TaskProgress> estimate() {
        std::map<TaskKey, RateEstimator> kept;
        std::vector<TaskProgress> progress;
        const double now = controller_clock_.advance(host::operations.now(), clock_.now());
        for (const WatchArray& a : current_.arrays) {
            TaskProgress p;
            if (!a.task.empty()) {
                const TaskKey key{a.group, a.number, a.task};
                RateEstimator& e = kept[key] = estimators_[key];
                // A paused task starts its estimate afresh when it goes on,
                // so the pause does not count as slow progress.
                if (a.paused)
                    e = RateEstimator{};
                else
                    e.add(now, a.percent);
                p = {e.has_rate(), e.percent_per_minute(), e.seconds_left()};
            }
            progress.push_back(p);
        }
        estimators_ = std::move(kept);
        return progress;
    }

    int width() const {
        const int columns = terminal::output_columns();
        return columns > 0 ? columns : 80;
    }

    // Draws the frame over the last one. A frame taller than the terminal
    // loses its last lines to one that says how many; a change of width
    // clears the screen, since the terminal may have wrapped the old frame.
    void draw_frame(std::vector<std::string> lines) {
        const int rows = terminal::output_rows();
        if (rows > 1 && static_cast<int>(lines.size()) > rows - 1) {
            const size_t kept = static_cast<size_t>(rows - 2);
            const size_t hidden = lines.size() - kept;
            lines.resize(kept);
            lines.push_back("(" + std::to_string(hidden) + " more lines below)");
        }
        const int columns = width();
        std::string frame;  // written at once, so no half frame is ever seen
        if (columns != drawn_width_ && drawn_lines_ > 0) {
            frame = "\033[H\033[2J";
        } else if (drawn_lines_ > 0) {
            frame = "\033[" + std::to_string(drawn_lines_) + "A";
        }
        for (const std::string& line : lines) frame += "\r\033[K" + line + "\n";
        frame += "\033[J";
        qz_note_stdout(fwrite(frame.data(), 1, frame.size(), stdout) == frame.size() &&
                       fflush(stdout) == 0);
        drawn_lines_ = static_cast<int>(lines.size());
        drawn_width_ = columns;
    }

    void print_lines(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) qz_note_stdout(printf("%s\n", line.c_str()) >= 0);
        qz_note_stdout(fflush(stdout) == 0);
    }

    // The local time of the host, in front of each plain line.
    static std::string stamp() {
        struct tm t{};
        if (!host::operations.local_time(host::operations.now(), &t)) return "";
        char text[32];
        snprintf(text, sizeof text, "%02d:%02d:%02d ", t.tm_hour, t.tm_min, t.tm_sec);
        return text;
    }

    const StatRequest& request_;
    Face face_ = Face::kQuiet;
    bool color_ = false;
    SampleClock clock_;
    ControllerClock controller_clock_;
    WatchSample current_, previous_;
    bool has_current_ = false, has_previous_ = false;
    std::map<TaskKey, RateEstimator> estimators_;
    int drawn_lines_ = 0;
    int drawn_width_ = 0;
};

std::string title_of(const char* mode, double interval) {
    char text[96];
    snprintf(text, sizeof text, "qzstat %s, every %gs (Ctrl-C ends)", mode, interval);
    return text;
}

StatState read_again(const StatRequest& request) {
    StatState state;
    read_stat_state(request, &state);
    return state;
}

struct WaitWord {
    int code;
    const char* text;
};

const WaitWord kWaitWords[] = {
    {kWaitDone, "the tasks ended with the arrays NORMAL"},
    {kWaitTimedOut, "the time-out expired while a task runs"},
    {kWaitDegraded, "an array is DEGRADED, FAILED or OFFLINE"},
    {kWaitUnreadable, "the controllers can't be read"},
};

void say_outcome(int code) {
    for (const WaitWord& w : kWaitWords)
        if (w.code == code) printf("qzstat --wait: %s\n", w.text);
}

}  // namespace

int run_watch(const StatRequest& request, const StatState& first) {
    Watcher watcher(request, true);
    const std::string title = title_of("--watch", request.watch.interval);
    watcher.take(first, title.c_str());
    while (watcher.clock().wait(request.watch.interval))
        watcher.take(read_again(request), title.c_str());
    return kStatExitOk;
}

int run_wait(const StatRequest& request, const StatState& first) {
    const WatchSample start = watch_sample(first, request.watch.arrays);
    if (start.read) {
        if (const int unknown = first_unknown_array(start, request.watch.arrays)) {
            fprintf(stderr, "qzstat: there is no array %d\n", unknown);
            return kWaitUnreadable;
        }
    }
    Watcher watcher(request, request.watch.verbose);
    const std::string title = title_of("--wait", request.watch.interval);
    const double timeout = request.watch.timeout;
    const double begun = watcher.clock().now();
    watcher.take(first, title.c_str());
    for (;;) {
        const double waited = watcher.clock().now() - begun;
        const bool timed_out = timeout >= 0 && waited >= timeout - 1e-3;
        const int code = judge_wait(watcher.previous(), watcher.current(), timed_out);
        if (code != kWaitGoesOn) {
            if (code == kWaitUnreadable)  // an error, said even without --verbose
                fprintf(stderr, "qzstat: %s\n", watcher.current().error.c_str());
            if (watcher.shown()) say_outcome(code);
            return code;
        }
        double step = request.watch.interval;
        if (timeout >= 0 && timeout - waited < step) step = timeout - waited;
        if (!watcher.clock().wait(step)) return kWaitTimedOut;
        watcher.take(read_again(request), title.c_str());
    }
}
