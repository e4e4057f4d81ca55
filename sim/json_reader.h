// A quick reader for the JSON that scenario files are made of.
//
// Every library call of a new process starts by parsing the scenario, and
// the general JSON parser spends most of that time copying every character
// of every text twice. Scenario files are plain: ASCII texts with the short
// escapes, whole numbers and a few decimal ones. This reader builds the
// same document from such a text several times faster, and declines
// everything else, so the general parser still decides every other input
// and words every syntax error.
#pragma once

#include <string>

#include "sim/scenario.h"

namespace qzsim {

// True with `*out` holding exactly what Json::parse(text) gives: the same
// values of the same types (whole numbers unsigned unless negative), keys
// in the same order, a repeated key keeping its first place and its last
// value. False, with `*out` unspecified, when the text is not valid JSON or
// holds anything beyond the plain subset: a byte of 0x80 or above, a \u
// escape, a whole number of more than 18 digits, a decimal number while
// the C library reads decimals with another separator than '.', or lists
// and objects nested more than `max_depth` deep.
bool read_plain_json(const std::string& text, int max_depth, Json* out);

// The same, also telling whether every text and key of the document is
// free of control characters (bytes below 0x20, and 0x7f), written as they
// are or as escapes: then `*control_free` is true. It errs on the safe
// side only: a value that a repeated key replaced still counts.
bool read_plain_json(const std::string& text, int max_depth, Json* out, bool* control_free);

}  // namespace qzsim
