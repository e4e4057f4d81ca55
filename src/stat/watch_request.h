// What --watch and --wait are asked for; part of qzstat's request.
#pragma once

#include <vector>

enum class WatchColor { kAuto, kNever, kAlways };

// Bits of WatchRequest::given: which of the watch's options were given.
constexpr unsigned kWatchGivenInterval = 1;
constexpr unsigned kWatchGivenTimeout = 2;
constexpr unsigned kWatchGivenArray = 4;
constexpr unsigned kWatchGivenVerbose = 8;
constexpr unsigned kWatchGivenColor = 16;

struct WatchRequest {
    double interval = 2;  // seconds between samples
    double timeout = -1;  // seconds --wait waits at most; negative: no limit
    std::vector<int> arrays;  // --array numbers; empty: every array
    bool verbose = false;
    WatchColor color = WatchColor::kAuto;
    unsigned given = 0;
};
