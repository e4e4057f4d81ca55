// What both platforms' bindings share: the built-in simulator's table and
// the filling of the table from a loaded library. Each platform supplies
// the loading and its symbol look-up (dlsym, GetProcAddress).
#pragma once

#include <cstddef>

// The address of the exported symbol `name` of `module`, or null.
using SymbolLookup = void* (*)(void* module, const char* name);

// Fills kx_library from the simulator built into the tool, with the
// simulated host.
void bind_builtin_library();

// Fills kx_library from the loaded library `module` (named `path` in
// messages) and puts in place the host that goes with it: the simulated
// host when the library exports the simulator's host interface, else the
// native one. On a missing function or table writes the one error line
// into `error` and returns 0, with kx_library untouched.
int bind_loaded_library(void* module, SymbolLookup lookup, const char* path, char* error,
                        size_t error_room);
