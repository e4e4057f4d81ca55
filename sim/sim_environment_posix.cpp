#include <unistd.h>

#include <cstring>
#include <string_view>

#include "sim/sim_environment.h"

namespace qzsim {

SimEnvironment read_sim_environment() {
    constexpr std::string_view kPrefix = "QZADM_SIM_";
    SimEnvironment env;
    struct Variable {
        std::string_view name;  // after the prefix
        const char** value;
        bool seen;
    } variables[] = {{"STATE", &env.state, false},
                     {"NOW", &env.now, false},
                     {"CALL_LOG", &env.call_log, false}};
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        // The first letter turns away almost every other entry cheaply.
        if ((*entry)[0] != kPrefix[0] || strncmp(*entry, kPrefix.data(), kPrefix.size()) != 0)
            continue;
        const char* name = *entry + kPrefix.size();
        for (Variable& v : variables) {
            // The first entry of a name counts, as with getenv.
            if (v.seen || strncmp(name, v.name.data(), v.name.size()) != 0 || name[v.name.size()] != '=')
                continue;
            v.seen = true;
            const char* value = name + v.name.size() + 1;
            *v.value = value[0] != '\0' ? value : nullptr;
        }
    }
    return env;
}

}  // namespace qzsim
