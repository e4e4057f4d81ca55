// The terminal that standard output goes to, for views that redraw
// themselves in place. POSIX hosts only (terminal_posix.cpp), like the
// program that uses it.
#pragma once

namespace terminal {

// Standard output is a terminal.
bool output_is_terminal();
// Standard input is a terminal: a person can be asked.
bool input_is_terminal();
// Its size in columns and rows; 0 when it can't be told.
int output_columns();
int output_rows();
// NO_COLOR is set to a non-empty value.
bool no_color_asked();

// A live view begins: the cursor is hidden until live_end, the process's
// exit, or a signal that ends the process (Ctrl-C among them), which also
// ends any colour; the signal then ends the process as it would have.
void live_begin();
void live_end();

}  // namespace terminal
