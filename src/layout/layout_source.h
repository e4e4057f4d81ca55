// Where a layout file's text comes from: a regular file of at most
// kLayoutFileMaximum bytes, or standard input for "-".
#pragma once

#include <string>

// False with the reason (naming the file) in `error`.
bool read_layout_source(const char* path, std::string* text, std::string* error);
