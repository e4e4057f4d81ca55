// Which host the tool runs on: chosen by the binding, never by command code.
#pragma once

#include "qz_simhost.h"

namespace host {

// The simulated host over the simulator's host interface (kept, not copied).
void use_simulated_host(const QzSimHostInterface* simulator);
// The native host of this platform.
void use_native_host();

}  // namespace host
