// The quick read of a scenario for queries.
//
// A query of a large scenario spent most of its time building a document
// node for every value of every model group, checking them, and loading
// the models from them. This reader takes the scenario text straight into
// the models that a query reads (read-only, as load_model gives them with
// Extras::kOwnKeys), and builds a document of the rest: the model groups
// without their model keys (controllers, disks, arrays, core_id, seed,
// next_event_sequence, retired_names), everything else as it is.
//
// It accepts only what it fully understands and declines everything else:
// a model part that load_model would refuse, a text with an escape in a
// model part, a repeated model key, a raw group with model keys, a task
// that gives "started_ago", anything the quick JSON reader declines. Then
// the document path (parse_scenario_text) decides, with its own words.
#pragma once

#include <string>
#include <string_view>

#include "sim/model.h"
#include "sim/scenario.h"

namespace qzsim {

// True with `*doc` (without the model keys), `*models` (by group index;
// null for raw groups) and `*control_free` (whether every text and key of
// `*doc` is free of control characters, as read_plain_json says). The
// document's other parts are not checked: validate them before use.
bool read_scenario_models(std::string_view text, int max_depth, Json* doc,
                          CheckedModels* models, bool* control_free);

}  // namespace qzsim
