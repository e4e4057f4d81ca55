// qzsim's read-only views: the pending events of every group and the
// system event log records that follow mode wrote, decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Prints the pending events of every group, then the log. Returns the exit
// code. `extra` is an unexpected argument (refused).
int qzsim_print_events(bool extra);
int qzsim_print_log(bool extra);

// One record (lower-case hex of its bytes) decoded as a line:
// "code 0xc1e00412 severity 3 number 1042 count 8 arguments 3 0 0 0 0 0 0 0",
// or why it is not a 44-byte record.
std::string decode_event_log_record(const std::string& hex);
