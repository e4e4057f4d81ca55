// The follow configuration file qzadm.cfg in the current directory: the
// mail settings and the program to start, one "KEY value" per line.
//
//   MAILADDR    mail_address
//   MAILSERVER  mail_server
//   PROGRAM     program
//   FROMUSER    from_user
//
// A line is read in pieces of at most 131 characters; a piece whose first
// two words (separated by white space) can be read is a setting, further
// words are ignored, other keys are ignored, and a later line replaces an
// earlier value.
#pragma once

#include <cstddef>

#include "follow/follow_state.h"

// Applies the settings of the file's text (`size` bytes) to `state`.
void apply_mail_config_text(const char* text, size_t size, FollowState* state);

// Reads qzadm.cfg: empties mail_address, mail_server and program (from_user
// keeps its value) and applies the file. Returns 1, or 0 after printing
// "config file %s not found\n" with the path.
int read_mail_config(FollowState* state);
