// qzstat: reads the controllers through the same binding and snapshot as
// qzadm and writes their state for machines (JSON, Prometheus metrics, a
// textfile for node_exporter, a monitoring-plugin check line).
#pragma once

// Exit codes besides --check's own.
constexpr int kStatExitOk = 0;
constexpr int kStatExitFailure = 1;
constexpr int kStatExitUsage = 2;

// The whole program: returns the process exit code.
int qzstat_main(int argc, const char* const* argv);
