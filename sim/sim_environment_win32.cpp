#include <cstdlib>

#include "sim/sim_environment.h"

namespace qzsim {

namespace {

// Windows looks names up without regard to case, so the C library does it.
const char* value(const char* name) {
    const char* v = getenv(name);
    return (v != nullptr && v[0] != '\0') ? v : nullptr;
}

}  // namespace

SimEnvironment read_sim_environment() {
    return {value("QZADM_SIM_STATE"), value("QZADM_SIM_NOW"), value("QZADM_SIM_CALL_LOG")};
}

}  // namespace qzsim
