// The bound management library as the tool calls it: the table of
// function pointers, the binding that fills it and the guarded call sites.
// The C interface itself is qz_vbdll.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qz_vbdll.h"

// The table of function pointers the tool calls through.
struct KxLibrary {
#define KX_DECLARE_POINTER(ret, name, params, args) ret(*name) params;
    KX_ALL_FUNCTIONS(KX_DECLARE_POINTER)
#undef KX_DECLARE_POINTER
    const KxMessageEntry* message_table;  // 125 entries
    // The simulator's fault of the call just made (qz_simhost.h); null for
    // a vendor library, which has no scenario.
    int (*take_scenario_fault)(char* text, size_t room);
};

// The bound library. Filled by bind_management_library().
extern KxLibrary kx_library;

// Fills kx_library: from $QZADM_LIBRARY (or the platform's vendor library)
// when one is named, else from the built-in simulator. On failure writes a
// one-line reason (naming the library) into `error` and returns 0.
int bind_management_library(char* error, size_t error_room);

namespace kx {

// A simulator that can't use its scenario fails the call and says why:
// "simulator scenario PATH REASON" (no "Error: ", no line end). The
// handler hears it once for each such call, before the call returns its
// failure value. The default one (also set by null) prints "Error: TEXT"
// as one line on standard output and exits 1.
using ScenarioFaultHandler = void (*)(const char* text);
void set_scenario_fault_handler(ScenarioFaultHandler handler);

// Hands the fault the last call left, if any, to the handler.
void report_scenario_fault();

// Checks for a fault when the call it guards returns.
struct ScenarioFaultCheck {
    ScenarioFaultCheck() = default;
    ScenarioFaultCheck(const ScenarioFaultCheck&) = delete;
    ScenarioFaultCheck& operator=(const ScenarioFaultCheck&) = delete;
    ~ScenarioFaultCheck() {
        if (kx_library.take_scenario_fault != nullptr) report_scenario_fault();
    }
};

// The tool's call sites go through these guards. A group call with a null
// record (the selected group is in no record of the table) fails with 0, as
// the library would for an unknown group, and never reaches the library.
#define KX_GROUP_GUARD(ret, name, params, args)           \
    inline ret name params {                              \
        if (g == nullptr) return static_cast<ret>(0);     \
        const ScenarioFaultCheck check;                   \
        return kx_library.name args;                      \
    }
#define KX_PLAIN_FORWARD(ret, name, params, args) \
    inline ret name params {                      \
        const ScenarioFaultCheck check;           \
        return kx_library.name args;              \
    }
KX_GROUP_FUNCTIONS(KX_GROUP_GUARD)
KX_PLAIN_FUNCTIONS(KX_PLAIN_FORWARD)
#undef KX_GROUP_GUARD
#undef KX_PLAIN_FORWARD
inline const KxMessageEntry* message_table() { return kx_library.message_table; }
}  // namespace kx
