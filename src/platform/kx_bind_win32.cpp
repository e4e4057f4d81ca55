// Binding on Windows: the vendor library "qz_vbdll.dll" (or the DLL that
// $QZADM_LIBRARY names) is loaded with LoadLibraryA and every function of
// the table taken with GetProcAddress. Without $QZADM_LIBRARY and with no
// qz_vbdll.dll to be found, the built-in simulator fills the table. The
// host goes with the library: the simulated host for the simulator (built
// in, or a loaded DLL that exports its host interface), the native Windows
// host for any other library.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/kx_bind.h"

namespace {

constexpr char kVendorLibrary[] = "qz_vbdll.dll";

// The system's text for an error code, on one line.
void describe_error(DWORD code, char* text, size_t room) {
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, static_cast<DWORD>(room), nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' ||
                     text[n - 1] == '.'))
        text[--n] = '\0';
    if (n == 0) snprintf(text, room, "error %lu", static_cast<unsigned long>(code));
}

void* symbol_of(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

// Whether the vendor library is where LoadLibraryA would look for it (the
// program's directory, the system directories, the PATH). One that is there
// but fails to load is an error, never a silent switch to the simulator.
bool vendor_library_installed() {
    char found[MAX_PATH];
    return SearchPathA(nullptr, kVendorLibrary, nullptr, sizeof found, found, nullptr) != 0;
}

}  // namespace

int bind_management_library(char* error, size_t error_room) {
    const char* named = getenv("QZADM_LIBRARY");
    const bool explicit_library = named != nullptr && named[0] != '\0';
    if (!explicit_library && !vendor_library_installed()) {
        bind_builtin_library();
        return 1;
    }
    const char* path = explicit_library ? named : kVendorLibrary;
    // No error boxes: a library that can't be loaded is reported on the console.
    UINT previous_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(path);
    DWORD code = GetLastError();
    SetErrorMode(previous_mode);
    if (module == nullptr) {
        char why[256];
        describe_error(code, why, sizeof why);
        snprintf(error, error_room, "Error: could not load management library <%s>: %s\n", path,
                 why);
        return 0;
    }
    // The handle stays open for the whole run.
    if (bind_loaded_library(module, symbol_of, path, error, error_room)) return 1;
    FreeLibrary(module);
    return 0;
}
