#include <cstdlib>

#include "sim/state/sim_environment.h"

namespace qzsim {

namespace {

// An unset or empty variable is null.
const char* value(const char* name) {
    const char* v = getenv(name);
    return (v != nullptr && v[0] != '\0') ? v : nullptr;
}

}  // namespace

SimEnvironment read_sim_environment() {
    return {value("QZADM_SIM_STATE"), value("QZADM_SIM_NOW"), value("QZADM_SIM_CALL_LOG")};
}

}  // namespace qzsim
