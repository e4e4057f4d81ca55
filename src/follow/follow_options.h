// Follow mode's options: the help, the declarations of its seven switches,
// the two passes over the arguments and the report of the configuration.
#pragma once

#include "follow/follow_state.h"
#include "model/options.h"

extern const OptionTable kFollowOptions;

// Reads qzadm.cfg when -s is among the arguments, then takes the options
// left to right (their values replace the file's). Returns 1, or 0 after
// printing the first error.
int parse_follow_options(int count, char** arguments, FollowState* state);

// Prints the configured program and mail settings, clears console and sets
// mail_on as they say, and checks what will be used: the mail settings
// when mail is on or a test mail is asked for, and the program's command
// line. Returns 1, or 0 after printing why the settings won't do.
int report_follow_configuration(FollowState* state);
