/*
 * Splits a program command line into blank-separated words inside a fixed copy, checks that line
 * before polling, and starts the program for one event with the event's fields passed as
 * environment strings. launch_program splits the line, builds the environment, hands both to the
 * host, and reports a failed start. A file-level table remembers reported failures for the whole
 * run, so each program and reason pair is reported once, except the limit on running programs,
 * which is reported every time.
 */
#include "follow/launcher.h"

#include <cstdio>
#include <cstring>

#include "text/console.h"
#include "platform/host.h"
#include "platform/test_tuning.h"
#include "platform/warning.h"

// Each blank in the copy becomes a NUL, so every word points into words->line; count stops at 7
// while found keeps counting, so "a b c d e f g h" gives count 7 and found 8, which
// check_program_line refuses.
void split_program_words(const char* command_line, ProgramWords* words) {
    snprintf(words->line, sizeof words->line, "%s", command_line);
    words->count = 0;
    words->found = 0;
    bool in_word = false;
    for (char* p = words->line; *p != '\0'; ++p) {
        if (*p == ' ') {
            *p = '\0';
            in_word = false;
        } else if (!in_word) {
            in_word = true;
            if (words->count < kMaxProgramWords) words->words[words->count++] = p;
            ++words->found;
        }
    }
    // words has kMaxProgramWords + 1 slots, so count, at most 7, always indexes a free slot for
    // the end marker.
    words->words[words->count] = nullptr;
}

int check_program_line(const char* command_line) {
    ProgramWords words;
    split_program_words(command_line, &words);
    // Zero for an empty line or one made only of blanks.
    if (words.found == 0) {
        qz_printf("program command line holds no program name\n");
        return 0;
    }
    if (words.found > kMaxProgramWords) {
        qz_printf("program command line has more than %d words\n", kMaxProgramWords);
        return 0;
    }
    return 1;
}

namespace {

// How long a program may run before it is asked to end.
constexpr int kProgramTimeLimitSeconds = 60;

// The strings live here, not in fill_environment, so entries still points to them when the host
// starts the program.
struct EventEnvironment {
    char number[48];
    char priority[48];
    char text[300];
    char group[48];
    // 32 characters for the name and its text, plus 11 for each number: a blank and up to ten
    // digits.
    char arguments[32 + kEventArguments * 11];
    const char* entries[6];
};

void fill_environment(const Event& event, int group_id, EventEnvironment* env) {
    snprintf(env->number, sizeof env->number, "QZADM_EVENT_NUMBER=%u", event.event_number);
    snprintf(env->priority, sizeof env->priority, "QZADM_EVENT_PRIORITY=%s",
             priority_name(event.priority));
    snprintf(env->text, sizeof env->text, "QZADM_EVENT_TEXT=%s", event.text);
    snprintf(env->group, sizeof env->group, "QZADM_CONTROLLER_GROUP=%d", group_id);
    // n is the length written so far, and each number is appended at that point.
    int n = snprintf(env->arguments, sizeof env->arguments, "QZADM_EVENT_ARGUMENTS=");
    for (int i = 0; i < kEventArguments; ++i)
        n += snprintf(env->arguments + n, sizeof env->arguments - static_cast<size_t>(n),
                      i == 0 ? "%u" : " %u", event.arguments[i]);
    // The pointers aim into env, so copying them out of this local array keeps them valid after
    // the return.
    const char* entries[] = {env->number, env->priority, env->text, env->group, env->arguments,
                             nullptr};
    for (size_t i = 0; i < sizeof entries / sizeof entries[0]; ++i) env->entries[i] = entries[i];
}

// The start failures reported in this run: each is said once, however
// many events meet it again.
constexpr int kRememberedFailures = 16;
struct Failure {
    char program[kProgramLineRoom];
    char reason[128];
};
// Once 16 pairs are held, new pairs are no longer recorded and are reported every time they occur.
Failure g_failures[kRememberedFailures];
int g_failure_count = 0;

// True for a pair already seen; otherwise records the pair when there is room and returns false,
// so only the first call for a pair leads to a report.
bool reported_before(const char* program, const char* reason) {
    for (int i = 0; i < g_failure_count; ++i)
        if (strcmp(g_failures[i].program, program) == 0 && strcmp(g_failures[i].reason, reason) == 0)
            return true;
    if (g_failure_count < kRememberedFailures) {
        Failure& f = g_failures[g_failure_count++];
        snprintf(f.program, sizeof f.program, "%s", program);
        snprintf(f.reason, sizeof f.reason, "%s", reason);
    }
    return false;
}

void report_not_started(const char* program, const Event& event, const char* reason) {
    // The reason is matched as text, and this case never enters the table, so it uses none of its
    // 16 slots.
    if (strcmp(reason, host::kProgramsAtCap) == 0) {
        qz_alert("program %s not started for event %u: %d programs still running", program,
                 event.event_number, host::kMaxRunningPrograms);
        return;
    }
    if (!reported_before(program, reason))
        qz_alert("program %s could not be started: %s", program, reason);
}

}  // namespace

int launch_program(const char* command_line, const Event& event, int group_id) {
    ProgramWords words;
    split_program_words(command_line, &words);
    // An empty line starts nothing and still counts as success.
    if (words.count == 0) return 1;
    for (int i = 0; i < words.count; ++i) qz_printf("argv[%d]:%s\n", i, words.words[i]);
    EventEnvironment env;
    fill_environment(event, group_id, &env);
    char reason[128] = "";
    // The word vector doubles as the argument vector, and word 0 is also the file; start_program
    // writes into reason when it fails.
    int started = host::operations.start_program(
        words.words[0], words.words, env.entries,
        test_tuning::program_time_limit_seconds(kProgramTimeLimitSeconds), reason, sizeof reason);
    // Printed whether or not the start worked.
    qz_printf("Executing <%s>\n", words.words[0]);
    if (!started) report_not_started(words.words[0], event, reason);
    return 1;
}
