#include <unistd.h>

#include <string_view>

#include "sim/sim_environment.h"

namespace qzsim {

namespace {

// `text` past `prefix` when it starts with it, else null. Stops at the
// text's end: no prefix holds a NUL.
const char* past(const char* text, std::string_view prefix) {
    for (char c : prefix)
        if (*text++ != c) return nullptr;
    return text;
}

}  // namespace

SimEnvironment read_sim_environment() {
    SimEnvironment env;
    struct Variable {
        std::string_view name;  // after "QZADM_SIM_"
        const char** value;
        bool seen;
    } variables[] = {{"STATE", &env.state, false},
                     {"NOW", &env.now, false},
                     {"CALL_LOG", &env.call_log, false}};
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        // The first letter turns away almost every entry at once.
        const char* name = (*entry)[0] == 'Q' ? past(*entry, "QZADM_SIM_") : nullptr;
        if (name == nullptr) continue;
        for (Variable& v : variables) {
            const char* rest = v.seen ? nullptr : past(name, v.name);
            if (rest == nullptr || *rest != '=') continue;
            // The first entry of a name counts, as with getenv.
            v.seen = true;
            *v.value = rest[1] != '\0' ? rest + 1 : nullptr;
        }
    }
    return env;
}

}  // namespace qzsim
