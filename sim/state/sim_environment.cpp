/*
 * Reads the three simulator variables from the environment on each call, and turns any unset or
 * empty value into null.
 */
#include <cstdlib>

#include "sim/state/sim_environment.h"

namespace qzsim {

const char* environment_value(const char* name) {
    const char* v = getenv(name);
    return (v != nullptr && v[0] != '\0') ? v : nullptr;
}

SimEnvironment read_sim_environment() {
    return {environment_value("QZADM_SIM_STATE"), environment_value("QZADM_SIM_NOW"),
            environment_value("QZADM_SIM_CALL_LOG")};
}

}  // namespace qzsim
