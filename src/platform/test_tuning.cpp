/*
 * Reads test-only numbers and a path from the environment. Each number accessor hands its
 * variable's name and upper bound to value_of, which returns the caller's fallback unless the
 * variable's whole text is a base-10 number in 1..max. For example, "0", "250ms" or "700" under a
 * bound of 600 all give the fallback.
 */
#include "platform/test_tuning.h"

#include <cstdlib>

namespace test_tuning {

namespace {

int value_of(const char* name, int max, int fallback) {
    const char* text = getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    // The end check turns away trailing text such as "12x", and the range check turns away zero,
    // negatives and values above the bound.
    if (*end != '\0' || value < 1 || value > max) return fallback;
    return static_cast<int>(value);
}

}  // namespace

int poll_delay_ms(int fallback) { return value_of("QZADM_TEST_POLL_MS", 999000, fallback); }
int poll_count(int fallback) { return value_of("QZADM_TEST_POLL_COUNT", 1000000000, fallback); }
int smtp_timeout_seconds(int fallback) { return value_of("QZADM_TEST_SMTP_TIMEOUT", 30, fallback); }
int smtp_deadline_seconds(int fallback) {
    return value_of("QZADM_TEST_SMTP_DEADLINE", 600, fallback);
}
int program_time_limit_seconds(int fallback) {
    return value_of("QZADM_TEST_PROGRAM_SECONDS", 3600, fallback);
}
int smtp_port(int fallback) { return value_of("QZADM_TEST_SMTP_PORT", 65535, fallback); }

const char* watch_step_file() {
    const char* path = getenv("QZADM_TEST_WATCH_STEP");
    return path != nullptr && *path != '\0' ? path : nullptr;
}

}  // namespace test_tuning
