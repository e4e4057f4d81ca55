// Control characters in texts that came from outside the tool (a
// controller, a file, the command line): each is shown as "?", so that
// no such text can steer the terminal, and the text keeps its length.
#pragma once

#include <cstddef>

// A control character: a byte below 0x20 (the NUL among them) or 0x7f.
inline bool is_control_char(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

// Shows each control character of the `length` characters at `text` as "?".
void show_printable(char* text, size_t length);

// `text` (`length` characters) is what printf wrote for `format`: what
// the conversions wrote is shown printable, while the format's own text
// before its first conversion and after its last stands as written. (A
// format keeps its line ends, tabs and returns there; one between two
// conversions is shown as "?" like theirs.)
void show_conversions_printable(const char* format, char* text, size_t length);
