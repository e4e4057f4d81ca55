// Binding on hosts other than Windows: $QZADM_LIBRARY names a shared
// object to load; otherwise the built-in simulator fills the table. The
// host goes with the library: the simulated host for the simulator (built
// in, or loaded and recognised by its host interface), the native host for
// any other library.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "platform/host_select.h"
#include "platform/kx_api.h"
#include "sim/exports.h"

KxLibrary kx_library;

namespace {

void bind_builtin() {
#define KX_BIND_BUILTIN(ret, name, params, args) kx_library.name = &::name;
    KX_ALL_FUNCTIONS(KX_BIND_BUILTIN)
#undef KX_BIND_BUILTIN
    kx_library.message_table = ::KX_MessageLookupTable_1;
    host::use_simulated_host(&::QZSIM_HostInterface);
}

}  // namespace

int bind_management_library(char* error, size_t error_room) {
    const char* path = getenv("QZADM_LIBRARY");
    if (path == nullptr || path[0] == '\0') {
        bind_builtin();
        return 1;
    }
    // The handle stays open for the whole run.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        snprintf(error, error_room, "Error: could not load management library <%s>: %s\n", path,
                 why ? why : "unknown error");
        return 0;
    }
    KxLibrary bound{};
#define KX_BIND_DLSYM(ret, name, params, args)                                                 \
    bound.name = reinterpret_cast<decltype(bound.name)>(dlsym(handle, #name));                 \
    if (bound.name == nullptr) {                                                               \
        snprintf(error, error_room,                                                            \
                 "Error: management library <%s> lacks the function %s\n", path, #name);       \
        dlclose(handle);                                                                       \
        return 0;                                                                              \
    }
    KX_ALL_FUNCTIONS(KX_BIND_DLSYM)
#undef KX_BIND_DLSYM
    bound.message_table =
        static_cast<const KxMessageEntry*>(dlsym(handle, KX_MESSAGE_TABLE_SYMBOL));
    if (bound.message_table == nullptr) {
        snprintf(error, error_room, "Error: management library <%s> lacks the table %s\n", path,
                 KX_MESSAGE_TABLE_SYMBOL);
        dlclose(handle);
        return 0;
    }
    kx_library = bound;
    const auto* simulator =
        static_cast<const QzSimHostInterface*>(dlsym(handle, QZSIM_HOST_SYMBOL));
    if (simulator != nullptr) {
        host::use_simulated_host(simulator);
    } else {
        host::use_native_host();
    }
    return 1;
}
