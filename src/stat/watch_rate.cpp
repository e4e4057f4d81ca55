/*
 * The watch loop feeds ControllerClock::advance's result, with a task's percent, to
 * RateEstimator::add.
 */
#include "stat/watch_rate.h"

#include <cmath>

namespace {

// Below this a task counts as making no progress: 0.001% per minute would
// take about 70 days for the whole task.
constexpr double kLeastRate = 0.001 / 60.0;

}  // namespace

void RateEstimator::add(double seconds, double percent) {
    if (!has_sample_ || percent < last_percent_) {
        *this = RateEstimator{};
        has_sample_ = true;
        first_seconds_ = seconds;
        last_seconds_ = seconds;
        last_percent_ = percent;
        return;
    }
    const double step = seconds - last_seconds_;
    if (step <= 0) {  // no time to measure a rate over: only the percent counts
        last_percent_ = percent;
        return;
    }
    const double observed = seconds - first_seconds_;
    // While observed < 120 s, the weight step/observed keeps a plain average: with samples at 0,
    // 10 and 20 s, the second interval weighs 1/2. Later, a 10 s step weighs 1 - exp(-10/120),
    // about 0.08.
    const double weight = observed < kRateTimeConstant ? step / observed
                                                       : 1.0 - std::exp(-step / kRateTimeConstant);
    const double interval_rate = (percent - last_percent_) / step;
    rate_ = has_rate_ ? rate_ + weight * (interval_rate - rate_) : interval_rate;
    has_rate_ = true;
    last_seconds_ = seconds;
    last_percent_ = percent;
}

double RateEstimator::seconds_left() const {
    // At 100% the time left is 0, even with no rate.
    if (has_sample_ && last_percent_ >= 100.0) return 0;
    if (!has_rate_ || rate_ < kLeastRate) return -1;
    return (100.0 - last_percent_) / rate_;
}

double ControllerClock::advance(long long host_seconds, double steady_seconds) {
    if (started_) {
        const double host_step = static_cast<double>(host_seconds - last_host_);
        const double steady_step = steady_seconds - last_steady_;
        // A host step of 0 is never a jump, so a host clock that stands still uses the steady
        // step. A host step of +3600 s against a steady step of +2 s adds 3600.
        const bool jumped = host_step > 0 && std::fabs(host_step - steady_step) > kClockSlack;
        elapsed_ += jumped ? host_step : steady_step;
    }
    started_ = true;
    last_host_ = host_seconds;
    last_steady_ = steady_seconds;
    return elapsed_;
}
