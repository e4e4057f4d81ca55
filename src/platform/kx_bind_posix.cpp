// Binding on hosts other than Windows: $QZADM_LIBRARY names a shared
// object to load; otherwise the built-in simulator fills the table. The
// host goes with the library: the simulated host for the simulator (built
// in, or loaded and recognised by its host interface), the native host for
// any other library.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "platform/kx_bind.h"

namespace {

void* symbol_of(void* module, const char* name) { return dlsym(module, name); }

}  // namespace

int bind_management_library(char* error, size_t error_room) {
    const char* path = getenv("QZADM_LIBRARY");
    if (path == nullptr || path[0] == '\0') {
        bind_builtin_library();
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
    if (bind_loaded_library(handle, symbol_of, path, error, error_room)) return 1;
    dlclose(handle);
    return 0;
}
