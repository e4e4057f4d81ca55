// The health check: one line in the monitoring-plugin format and its exit
// code, from rules over the state (the table in health_check.cpp, which
// qzstat(8) documents).
#pragma once

#include <string>

#include "stat/stat_state.h"

enum HealthLevel { kHealthOk = 0, kHealthWarning = 1, kHealthCritical = 2, kHealthUnknown = 3 };

struct HealthResult {
    HealthLevel level;
    std::string line;  // "QZADM CRITICAL - array 2 RAID5 DEGRADED, ... | arrays=2 ..."
};

HealthResult health_check(const StatState& state);
