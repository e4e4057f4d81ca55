// The follow configuration file qzadm.cfg in the current directory: the
// mail settings and the program to start, one "KEY value" per line.
//
//   MAILADDR    mail_address
//   MAILSERVER  mail_server
//   PROGRAM     program
//   FROMUSER    from_user
//
// A line holds at most 131 characters: a longer one is ignored whole, with
// a warning naming its line number. A line whose first word is a key and
// that has a second word is a setting (further words are ignored); a line
// whose first word starts with "#" is a comment; any other first word is
// named in a warning, once per line. A later line replaces an earlier
// value. Warnings go to standard error.
#pragma once

#include <cstddef>

#include "follow/follow_state.h"

// Applies the settings of the file's text (`size` bytes) to `state`.
void apply_mail_config_text(const char* text, size_t size, FollowState* state);

// Reads qzadm.cfg: empties mail_address, mail_server and program (from_user
// keeps its value) and applies the file. Returns 1, or 0 after printing
// "config file %s not found\n" with the path (with a line on standard
// error when it is there but no regular file), or one line saying that
// the current directory's path is too long to name the file.
int read_mail_config(FollowState* state);
