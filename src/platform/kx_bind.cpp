/*
 * Holds the bound function table and the handler that hears simulator scenario faults, and fills
 * the table either from the simulator linked into the tool or from a loaded module through a
 * platform's symbol look-up. Filling the table also picks the host that goes with it, the
 * simulated one wherever the simulator's host interface is present. The fault check in kx_api.h
 * calls report_scenario_fault only when take_scenario_fault is set, which only a simulator binding
 * does.
 */
#include "platform/kx_bind.h"

#include <cstdio>
#include <cstdlib>

#include "platform/host_select.h"
#include "platform/kx_api.h"
#include "sim/exports.h"

// Static storage, so all pointers are null until one of the binding functions fills it.
KxLibrary kx_library;

namespace {

// Flushing first puts any output still buffered before the error line; exit code 1 ends the run.
void print_scenario_fault(const char* text) {
    fflush(stdout);
    printf("Error: %s\n", text);
    fflush(stdout);
    exit(1);
}

kx::ScenarioFaultHandler scenario_fault_handler = print_scenario_fault;

}  // namespace

namespace kx {

void set_scenario_fault_handler(ScenarioFaultHandler handler) {
    // Null puts the printing default back in place.
    scenario_fault_handler = handler != nullptr ? handler : print_scenario_fault;
}

void report_scenario_fault() {
    char text[1024];
    // Only a nonzero result from the simulator means a fault was left; the handler gets its text,
    // cut to 1023 characters.
    if (kx_library.take_scenario_fault(text, sizeof text) != 0) scenario_fault_handler(text);
}

}  // namespace kx

void bind_builtin_library() {
// Each pointer is set to the simulator's function of the same name linked into the tool.
#define KX_BIND_BUILTIN(ret, name, params, args) kx_library.name = &::name;
    KX_ALL_FUNCTIONS(KX_BIND_BUILTIN)
#undef KX_BIND_BUILTIN
    kx_library.message_table = ::KX_MessageLookupTable_1;
    kx_library.take_scenario_fault = ::QZSIM_HostInterface.take_scenario_fault;
    host::use_simulated_host(&::QZSIM_HostInterface);
}

namespace {

int take_functions(void* module, SymbolLookup lookup, const char* path, KxLibrary* bound,
                   char* error, size_t error_room) {
// Functions are looked up in KX_ALL_FUNCTIONS order and the first missing one ends the binding, so
// the error names only that one.
#define KX_BIND_SYMBOL(ret, name, params, args)                                                \
    bound->name = reinterpret_cast<decltype(bound->name)>(lookup(module, #name));              \
    if (bound->name == nullptr) {                                                              \
        snprintf(error, error_room,                                                            \
                 "Error: management library <%s> lacks the function %s\n", path, #name);       \
        return 0;                                                                              \
    }
    KX_ALL_FUNCTIONS(KX_BIND_SYMBOL)
#undef KX_BIND_SYMBOL
    bound->message_table =
        static_cast<const KxMessageEntry*>(lookup(module, KX_MESSAGE_TABLE_SYMBOL));
    if (bound->message_table == nullptr) {
        snprintf(error, error_room, "Error: management library <%s> lacks the table %s\n", path,
                 KX_MESSAGE_TABLE_SYMBOL);
        return 0;
    }
    return 1;
}

}  // namespace

int bind_loaded_library(void* module, SymbolLookup lookup, const char* path, char* error,
                        size_t error_room) {
    // Filling a zeroed local keeps kx_library untouched unless every function and the table are
    // found; the copy then leaves take_scenario_fault null for a library without the simulator's
    // interface.
    KxLibrary bound{};
    if (!take_functions(module, lookup, path, &bound, error, error_room)) return 0;
    kx_library = bound;
    // A loaded library counts as the simulator only when it exports the host-interface symbol.
    const auto* simulator = static_cast<const QzSimHostInterface*>(lookup(module, QZSIM_HOST_SYMBOL));
    if (simulator != nullptr) {
        kx_library.take_scenario_fault = simulator->take_scenario_fault;
        host::use_simulated_host(simulator);
    } else {
        host::use_native_host();
    }
    return 1;
}
