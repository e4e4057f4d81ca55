#include <cstdlib>

#include "sim/state/user_home.h"

namespace qzsim {

std::string user_home_directory() {
    for (const char* name : {"USERPROFILE", "LOCALAPPDATA"}) {
        const char* value = getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return ".";
}

std::string system_state_directory() { return ""; }

}  // namespace qzsim
