#include "stat/watch_rate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Sample {
    double seconds;
    double percent;
};

// A stretch of samples every `step` seconds at `per_minute` percent per
// minute, continuing from the last sample of `series`.
void run(std::vector<Sample>* series, double seconds, double per_minute, double step = 2.0) {
    Sample at = series->empty() ? Sample{1000.0, 10.0} : series->back();
    for (double t = step; t <= seconds + 1e-9; t += step)
        series->push_back({at.seconds + t, at.percent + per_minute * t / 60.0});
}

void jump(std::vector<Sample>* series, double to_percent, double step = 2.0) {
    series->push_back({series->back().seconds + step, to_percent});
}

std::vector<Sample> steady() {
    std::vector<Sample> s{{1000.0, 10.0}};
    run(&s, 600, 1.0);
    return s;
}

std::vector<Sample> accelerating() {
    std::vector<Sample> s{{1000.0, 10.0}};
    for (int minute = 0; minute < 10; ++minute) run(&s, 60, 1.0 + minute / 10.0);
    return s;
}

std::vector<Sample> short_stall() {
    std::vector<Sample> s = steady();
    run(&s, 60, 0.0);
    return s;
}

std::vector<Sample> long_stall() {
    std::vector<Sample> s = steady();
    run(&s, 1800, 0.0);
    return s;
}

std::vector<Sample> restarted() {
    std::vector<Sample> s = steady();
    jump(&s, 0.0);
    return s;
}

std::vector<Sample> restarted_and_running() {
    std::vector<Sample> s = restarted();
    run(&s, 60, 3.0);
    return s;
}

std::vector<Sample> finished() {
    std::vector<Sample> s{{1000.0, 90.0}};
    run(&s, 300, 2.0);
    return s;
}

// Ten minutes at 1%/min, then half a percent within one sample.
std::vector<Sample> one_jump() {
    std::vector<Sample> s = steady();
    jump(&s, s.back().percent + 0.5);
    return s;
}

// A clock may stand still while the task moves on: such a sample carries
// no rate, but its percent counts for the time left.
std::vector<Sample> clock_standing_still() {
    std::vector<Sample> s = steady();
    s.push_back({s.back().seconds, s.back().percent + 5.0});
    return s;
}

struct Case {
    const char* name;
    std::vector<Sample> (*series)();
    bool has_rate;
    double rate_low, rate_high;  // percent per minute
    double left_low, left_high;  // minutes; -1 -1 for unknown
};

const Case kCases[] = {
    {"steady", steady, true, 0.999, 1.001, 79.9, 80.1},
    // Lags behind the last minute's 1.9%/min, but follows it.
    {"accelerating", accelerating, true, 1.6, 1.9, 40.0, 50.0},
    // A minute without progress lowers the rate a little: the time left
    // grows instead of shrinking, without jumping away.
    {"short stall", short_stall, true, 0.55, 0.65, 120.0, 150.0},
    {"long stall", long_stall, true, 0.0, 0.001, -1, -1},
    {"restarted", restarted, false, 0, 0, -1, -1},
    {"restarted, only new samples count", restarted_and_running, true, 2.999, 3.001, 32.0, 32.4},
    {"finished", finished, true, 1.999, 2.001, 0, 0},
    // The jump's interval alone would say 15%/min and 5 minutes left.
    {"one jump", one_jump, true, 1.15, 1.3, 58.0, 70.0},
    {"clock standing still", clock_standing_still, true, 0.999, 1.001, 74.9, 75.1},
};

TEST(RateEstimator, FollowsSampleSeries) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RateEstimator estimator;
        for (const Sample& s : c.series()) estimator.add(s.seconds, s.percent);
        ASSERT_EQ(estimator.has_rate(), c.has_rate);
        if (c.has_rate) {
            EXPECT_GE(estimator.percent_per_minute(), c.rate_low);
            EXPECT_LE(estimator.percent_per_minute(), c.rate_high);
        }
        const double left = estimator.seconds_left();
        if (c.left_low < 0) {
            EXPECT_EQ(left, -1);
        } else {
            EXPECT_GE(left / 60.0, c.left_low);
            EXPECT_LE(left / 60.0, c.left_high);
        }
    }
}

TEST(RateEstimator, OneSampleHasNoRate) {
    RateEstimator estimator;
    estimator.add(5.0, 40.0);
    EXPECT_FALSE(estimator.has_rate());
    EXPECT_EQ(estimator.seconds_left(), -1);
}

}  // namespace

namespace {

// Each reading: the host's clock, the steady clock, and the controller's
// seconds expected since the first reading.
struct ClockReading {
    long long host;
    double steady;
    double expected;
};

struct ClockCase {
    const char* name;
    std::vector<ClockReading> readings;
};

TEST(ControllerClock, TakesTheHostClockOnlyWhenItJumps) {
    const ClockCase cases[] = {
        {"in step: the steady clock's fine steps",
         {{1000, 5.0, 0}, {1002, 7.1, 2.1}, {1004, 8.9, 3.9}}},
        {"whole seconds a second apart from the steady ones",
         {{1000, 5.9, 0}, {1003, 7.9, 2.0}}},
        {"a jump of ten minutes counts as ten minutes",
         {{1000, 5.0, 0}, {1002, 7.0, 2.0}, {1602, 9.0, 602.0}, {1604, 11.0, 604.0}}},
        {"a host clock that stands still gives way to the steady clock",
         {{1000, 5.0, 0}, {1000, 65.0, 60.0}, {1000, 125.0, 120.0}}},
        {"a host clock set back: the steady clock",
         {{1000, 5.0, 0}, {400, 7.0, 2.0}}},
    };
    for (const ClockCase& c : cases) {
        ControllerClock clock;
        for (const ClockReading& r : c.readings)
            EXPECT_DOUBLE_EQ(clock.advance(r.host, r.steady), r.expected) << c.name << " at " << r.host;
    }
}

// The rate after a jump of the controller's clock: ten minutes of progress
// over ten minutes of its time, not over the two seconds between samples.
TEST(ControllerClock, KeepsTheRateThroughAJump) {
    ControllerClock clock;
    RateEstimator rate;
    rate.add(clock.advance(1000, 0.0), 10.0);
    rate.add(clock.advance(1002, 2.0), 10.05);   // 1.5% a minute
    rate.add(clock.advance(1602, 4.0), 25.05);   // qzsim advance 600
    rate.add(clock.advance(1604, 6.0), 25.10);
    EXPECT_NEAR(rate.percent_per_minute(), 1.5, 0.01);
}

}  // namespace
