// Test-only tuning of follow mode's waits, from the environment. None of
// these is an option: a site never sets them. Unset or unreadable values
// leave the normal behaviour.
//
//   QZADM_TEST_POLL_MS       the poll delay in milliseconds instead of the
//                            configured seconds
//   QZADM_TEST_POLL_COUNT    follow mode ends after this many polls
//   QZADM_TEST_SMTP_TIMEOUT  the mail client's time-out in seconds (30)
//   QZADM_TEST_SMTP_PORT     the SMTP port (25)
//   QZADM_TEST_WATCH_STEP    a file (a FIFO) from which qzstat's --watch and
//                            --wait read one line instead of each wait; their
//                            clock then moves by the interval per line
//   QZADM_TEST_SMTP_DEADLINE the mail session's whole time in seconds (120)
//   QZADM_TEST_PROGRAM_SECONDS  an event program's time limit (60)
#pragma once

namespace test_tuning {

// The value of the variable when it holds a whole number in 1..max, else
// `fallback`.
int poll_delay_ms(int fallback);
int poll_count(int fallback);  // 0: no limit
int smtp_timeout_seconds(int fallback);
int smtp_port(int fallback);
// The step file's path, or null when unset or empty.
const char* watch_step_file();
int smtp_deadline_seconds(int fallback);
int program_time_limit_seconds(int fallback);

}  // namespace test_tuning
