// The simulator's own environment variables. Every library call names its
// scenario file, may have its clock set and may keep a call log. They are
// read anew for every call: a process (a test, say) may change them
// between calls.
#pragma once

namespace qzsim {

// Each value as the environment holds it now; an unset or empty variable
// is null.
struct SimEnvironment {
    const char* state = nullptr;     // $QZADM_SIM_STATE
    const char* now = nullptr;       // $QZADM_SIM_NOW
    const char* call_log = nullptr;  // $QZADM_SIM_CALL_LOG
};

SimEnvironment read_sim_environment();

// One variable as the environment holds it now; unset or empty is null.
const char* environment_value(const char* name);

}  // namespace qzsim
