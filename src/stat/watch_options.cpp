/*
 * Option handlers for --watch and --wait parse their values into request.watch and set one bit per
 * option in watch.given. The final check uses those bits to reject options given without their
 * mode. Each handler returns 1 on success or kStop on a bad value.
 */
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
    // Only digits, optionally followed by a dot and more digits, pass: "0.5" does, while ".5",
    // "-2", "1e3", "nan" and "5s" fail before strtod. The text is also capped at 16 characters.
    size_t digits = strspn(text, "0123456789");
    if (digits == 0) return false;
    if (text[digits] == '.') digits += 1 + strspn(text + digits + 1, "0123456789");
    if (text[digits] != '\0' || digits > 16) return false;
    const double value = strtod(text, nullptr);
    // The limit is inclusive: 86400 passes as an interval and 86401 fails.
    if (value > most) return false;
    *seconds = value;
    return true;
}

}  // namespace

int take_interval(StatRequest& r, const SwitchArgs& seconds) {
    double value = 0;
    // The 0.1 s floor is tested after parsing, so "0.05" fails here.
    if (!read_seconds(seconds.value(), kLongestInterval, &value) || value < 0.1) return kStop;
    r.watch.interval = value;
    r.watch.given |= kWatchGivenInterval;
    return 1;
}

int take_timeout(StatRequest& r, const SwitchArgs& seconds) {
    if (!read_seconds(seconds.value(), kLongestTimeout, &r.watch.timeout)) return kStop;
    r.watch.given |= kWatchGivenTimeout;
    return 1;
}

// An array number: decimal digits only, each array at most once.
int add_array(StatRequest& r, const SwitchArgs& a) {
    int number = 0;
    if (!is_number_string(a.value(), 9) || !read_int(a.value(), &number)) return kStop;
    // The option is marked as given even when a repeated number is not stored again: -a 2 -a 2 -a
    // 1 gives {2, 1}.
    r.watch.given |= kWatchGivenArray;
    for (int n : r.watch.arrays)
        if (n == number) return 1;
    r.watch.arrays.push_back(number);
    return 1;
}

int take_verbose(StatRequest& r, const SwitchArgs&) {
    r.watch.verbose = true;
    r.watch.given |= kWatchGivenVerbose;
    return 1;
}

int take_color(StatRequest& r, const SwitchArgs& when) {
    static const struct {
        const char* word;
        WatchColor color;
    } kWords[] = {{"auto", WatchColor::kAuto}, {"never", WatchColor::kNever},
                  {"always", WatchColor::kAlways}};
    for (const auto& w : kWords) {
        if (strcmp(when.value(), w.word) != 0) continue;
        r.watch.color = w.color;
        r.watch.given |= kWatchGivenColor;
        return 1;
    }
    return kStop;
}

bool check_watch_options(const StatRequest& r, OptionError* error) {
    const bool watching = r.format == StatFormat::kWatch || r.format == StatFormat::kWait;
    // A given bit without either mode fails first, so --timeout with --watch reaches only the
    // second test.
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
