// Starts the configured program for an event, without waiting for it.
//
// The command line is split into words at blanks (space only; tabs and
// quotes mean nothing, runs of blanks make no empty words). Word 0 is the
// program file, taken as given: a relative name from the current
// directory, no PATH search, no shell. The argument vector is the words;
// the event is also in the program's environment as QZADM_EVENT_NUMBER,
// QZADM_EVENT_PRIORITY, QZADM_EVENT_TEXT, QZADM_EVENT_ARGUMENTS (its eight
// numbers, separated by blanks) and QZADM_CONTROLLER_GROUP.
//
// At most host::kMaxRunningPrograms (8) programs run at once; an event
// that finds them all running gets no program, and says so. A program
// still running after 60 seconds is asked to end (SIGTERM), and ended for
// good (SIGKILL) 5 seconds later.
#pragma once

#include "follow/event_decoder.h"

constexpr int kMaxProgramWords = 7;

constexpr int kProgramLineRoom = 256;

struct ProgramWords {
    char line[kProgramLineRoom];
    const char* words[kMaxProgramWords + 1];  // null-ended
    int count;       // words kept, at most 7
    int found;       // words in the line, more than 7 when some are left out
};

// Splits `command_line` (cut to 255 characters) into *words.
void split_program_words(const char* command_line, ProgramWords* words);

// Follow mode refuses, before it polls, a command line with no word or
// with more than 7 words. Prints why and returns 0; 1 when it will do.
int check_program_line(const char* command_line);

// Prints each word as "argv[%d]:%s\n", starts the program with the event
// in its environment, prints "Executing <%s>\n". A program that can't be
// started is named with the reason on standard error and in the system
// log, once per program and reason in a run; one not started because too
// many run is named every time. Always returns 1: follow mode goes on.
int launch_program(const char* command_line, const Event& event, int group_id);
