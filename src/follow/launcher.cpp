#include "follow/launcher.h"

#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/host.h"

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
    words->words[words->count] = nullptr;
}

int check_program_line(const char* command_line) {
    ProgramWords words;
    split_program_words(command_line, &words);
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

struct EventEnvironment {
    char number[48];
    char priority[48];
    char text[300];
    char group[48];
    const char* entries[5];
};

void fill_environment(const Event& event, int group_id, EventEnvironment* env) {
    snprintf(env->number, sizeof env->number, "QZADM_EVENT_NUMBER=%u", event.event_number);
    snprintf(env->priority, sizeof env->priority, "QZADM_EVENT_PRIORITY=%s",
             priority_name(event.priority));
    snprintf(env->text, sizeof env->text, "QZADM_EVENT_TEXT=%s", event.text);
    snprintf(env->group, sizeof env->group, "QZADM_CONTROLLER_GROUP=%d", group_id);
    env->entries[0] = env->number;
    env->entries[1] = env->priority;
    env->entries[2] = env->text;
    env->entries[3] = env->group;
    env->entries[4] = nullptr;
}

}  // namespace

int launch_program(const char* command_line, const Event& event, int group_id) {
    ProgramWords words;
    split_program_words(command_line, &words);
    if (words.count == 0) return 1;
    for (int i = 0; i < words.count; ++i) qz_printf("argv[%d]:%s\n", i, words.words[i]);
    EventEnvironment env;
    fill_environment(event, group_id, &env);
    // Programs of earlier events that have ended are collected first, so
    // a poll with many events leaves no pile of zombies either.
    host::operations.reap_programs();
    host::operations.start_program(words.words[0], words.words, env.entries);
    qz_printf("Executing <%s>\n", words.words[0]);
    return 1;
}
