// The command handlers the entry dispatches to. Each takes the argument
// count and the first argument slot as the dispatch table passes them, and
// returns nonzero for success on the current controller group.
#pragma once

int manage_command(int count, char** arguments);       // -M: element 0 is "-M" itself
int create_command(int count, char** arguments);       // -C
int delete_command(int count, char** arguments);       // -D
int transform_command(int count, char** arguments);    // -T
int split_command(int count, char** arguments);        // -S
int follow_command(int count, char** arguments);       // -F
int create_copy_command(int count, char** arguments);  // -CC
