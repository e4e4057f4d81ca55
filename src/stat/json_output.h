// The state as one JSON document (docs/qzstat.schema.json).
#pragma once

#include <cstdio>
#include <string>

#include "stat/stat_state.h"

constexpr int kStatSchemaVersion = 1;

// The document, pretty-printed. Texts from the controller come out as valid
// JSON whatever their bytes: control characters escaped, bytes that are not
// UTF-8 replaced by U+FFFD.
std::string stat_json(const StatState& state, bool with_smart_attributes);

// The same document written to `file`.
void write_stat_json(FILE* file, const StatState& state, bool with_smart_attributes);
