// The state as Prometheus metrics in the text exposition format: names
// begin with qzadm_ and carry their unit, every metric has one HELP and
// one TYPE line, states are one series per known state with 1 for the
// current one.
#pragma once

#include <string>

#include "stat/stat_state.h"

// The known state words of disks and arrays: each gets its series; a word
// outside the list gets one more series of its own.
extern const char* const kDiskStates[];
extern const char* const kArrayStates[];

std::string stat_prometheus(const StatState& state);

// A label value as the format writes it between its quotes: backslash,
// double quote and line feed escaped, other control characters as "?",
// bytes that are not UTF-8 as U+FFFD.
std::string prometheus_label_value(const std::string& text);

// The same, appended to `out`.
void append_label_value(std::string* out, const std::string& text);
