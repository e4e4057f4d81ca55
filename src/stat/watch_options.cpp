#include "stat/watch_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/options.h"

namespace {

constexpr double kLongestInterval = 86400;
constexpr double kLongestTimeout = 100.0 * 365 * 86400;

// Seconds as digits with an optional fraction ("2", "0.5"), within
// 0..most; false for anything else, signs and exponents included.
bool read_seconds(const char* text, double most, double* seconds) {
    size_t digits = strspn(text, "0123456789");
    if (digits == 0) return false;
    if (text[digits] == '.') digits += 1 + strspn(text + digits + 1, "0123456789");
    if (text[digits] != '\0' || digits > 16) return false;
    const double value = strtod(text, nullptr);
    if (value > most) return false;
    *seconds = value;
    return true;
}

}  // namespace

bool set_watch(StatRequest* r, const char*) { return choose_stat_format(r, StatFormat::kWatch); }
bool set_wait(StatRequest* r, const char*) { return choose_stat_format(r, StatFormat::kWait); }

bool set_interval(StatRequest* r, const char* seconds) {
    double value = 0;
    if (!read_seconds(seconds, kLongestInterval, &value) || value < 0.1) return false;
    r->watch.interval = value;
    r->watch.given |= kWatchGivenInterval;
    return true;
}

bool set_timeout(StatRequest* r, const char* seconds) {
    if (!read_seconds(seconds, kLongestTimeout, &r->watch.timeout)) return false;
    r->watch.given |= kWatchGivenTimeout;
    return true;
}

// An array number: decimal digits only, each array at most once.
bool add_array(StatRequest* r, const char* value) {
    int number = 0;
    if (!is_number_string(value, 9) || !read_int(value, &number)) return false;
    r->watch.given |= kWatchGivenArray;
    for (int n : r->watch.arrays)
        if (n == number) return true;
    r->watch.arrays.push_back(number);
    return true;
}

bool set_verbose(StatRequest* r, const char*) {
    r->watch.verbose = true;
    r->watch.given |= kWatchGivenVerbose;
    return true;
}

bool set_color(StatRequest* r, const char* when) {
    static const struct {
        const char* word;
        WatchColor color;
    } kWords[] = {{"auto", WatchColor::kAuto}, {"never", WatchColor::kNever},
                  {"always", WatchColor::kAlways}};
    for (const auto& w : kWords) {
        if (strcmp(when, w.word) != 0) continue;
        r->watch.color = w.color;
        r->watch.given |= kWatchGivenColor;
        return true;
    }
    return false;
}

bool check_watch_options(const StatRequest& r, OptionError* error) {
    const bool watching = r.format == StatFormat::kWatch || r.format == StatFormat::kWait;
    if (r.watch.given != 0 && !watching) {
        snprintf(error->text, sizeof error->text,
                 "--interval, --timeout, --array, --verbose and --color go with --watch or --wait");
        return false;
    }
    if ((r.watch.given & kWatchGivenTimeout) != 0 && r.format != StatFormat::kWait) {
        snprintf(error->text, sizeof error->text, "--timeout goes with --wait");
        return false;
    }
    return true;
}
