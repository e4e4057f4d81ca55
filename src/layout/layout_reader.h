// Reading a layout file: JSON with a fixed set of keys, checked with the
// place (line and column) of the first thing wrong. The text is read by
// nlohmann-json's SAX parser; every value's and key's place is kept by
// where the parser had read to when it reported it.
#pragma once

#include <string>

#include "layout/declared_layout.h"

struct LayoutError {
    std::string message;
    LayoutPlace place;  // line 0: the error has no place in the text
};

// Reads and checks `text`; false with the first error.
bool read_layout_text(const std::string& text, DeclaredLayout* spec, LayoutError* error);

// Line and column (1-based, in bytes) of `offset` in `text`.
LayoutPlace place_of(const std::string& text, size_t offset);
