// The rate of a running task and its time left, from successive samples of
// its percent done. The rate is an exponential moving average of the rates
// between samples, weighted by the time between them: over the first
// kRateTimeConstant seconds it is the plain average since the first
// sample, later each interval moves it by its share of the time constant,
// so one jump of the percent moves the rate only a little.
#pragma once

constexpr double kRateTimeConstant = 120.0;  // seconds

class RateEstimator {
public:
    // Feeds the percent of the task at `seconds` on a clock that never goes
    // back. A percent below the last one means the task started again: the
    // samples before it are forgotten. A sample no later than the last one
    // carries no rate: only its percent is kept.
    void add(double seconds, double percent);

    // True once two samples with time between them were seen.
    bool has_rate() const { return has_rate_; }
    double percent_per_minute() const { return rate_ * 60.0; }
    // Seconds until 100% at the current rate: 0 at 100%, -1 while unknown
    // (no rate yet, or the task makes no measurable progress).
    double seconds_left() const;

private:
    bool has_sample_ = false;
    bool has_rate_ = false;
    double first_seconds_ = 0;
    double last_seconds_ = 0;
    double last_percent_ = 0;
    double rate_ = 0;  // percent per second
};

// The time over which a task's progress counts: the controller's own, so
// that a jump of its clock (a simulated host's clock set forward, a task
// moved on by hours at once) is not read as hours of work in one
// interval. The host's clock counts whole seconds, so while it keeps
// pace with the program's own steady clock (within kClockSlack) the
// steady clock's finer steps are taken; a host clock that stands still
// (a simulated host's fixed time) gives way to the steady clock too.
class ControllerClock {
public:
    static constexpr double kClockSlack = 1.5;  // seconds

    // Feeds one reading of both clocks; returns the controller's seconds
    // since the first reading.
    double advance(long long host_seconds, double steady_seconds);

private:
    bool started_ = false;
    long long last_host_ = 0;
    double last_steady_ = 0;
    double elapsed_ = 0;
};
