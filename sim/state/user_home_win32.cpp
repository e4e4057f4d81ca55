/*
 * Home comes from environment variables; Windows never has a system scenario directory.
 */
#include "sim/state/sim_environment.h"
#include "sim/state/user_home.h"

namespace qzsim {

std::string user_home_directory() {
    // USERPROFILE is tried first; LOCALAPPDATA only when it yields nothing.
    for (const char* name : {"USERPROFILE", "LOCALAPPDATA"})
        if (const char* value = environment_value(name)) return value;
    return ".";
}

std::string system_state_directory() { return ""; }

}  // namespace qzsim
