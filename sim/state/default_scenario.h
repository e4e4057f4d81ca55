// The built-in default scenario: a small host with one controller group.
// sim/presets/default.json is this document as the simulator writes it
// (a unit test keeps the two equal).
#pragma once

#include "sim/state/scenario.h"

namespace qzsim {

const Json& default_scenario();

// The default scenario as the preset file holds it.
std::string default_scenario_text();

}  // namespace qzsim
