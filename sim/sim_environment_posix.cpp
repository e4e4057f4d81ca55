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

// Takes the value of the entry whose name goes on with `name` (what
// follows "QZADM_SIM_") when that is `variable`, unless an entry before
// set it (the first entry of a name counts, as with getenv).
bool take(const char* name, std::string_view variable, const char** value, bool* seen) {
    const char* rest = *seen ? nullptr : past(name, variable);
    if (rest == nullptr || *rest != '=') return false;
    *seen = true;
    *value = rest[1] != '\0' ? rest + 1 : nullptr;
    return true;
}

}  // namespace

SimEnvironment read_sim_environment() {
    SimEnvironment env;
    bool state = false, now = false, call_log = false;  // seen
    auto look_at = [&](const char* entry) {
        const char* name = past(entry, "QZADM_SIM_");
        if (name == nullptr) return;
        take(name, "STATE", &env.state, &state) || take(name, "NOW", &env.now, &now) ||
            take(name, "CALL_LOG", &env.call_log, &call_log);
    };
    // Every call makes this pass; the first letter turns away almost
    // every entry at once.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if ((*entry)[0] == 'Q') look_at(*entry);
    return env;
}

}  // namespace qzsim
