// Reads one pending event message of a controller group from the library.
#pragma once

#include <cstdint>

#include "follow/event_decoder.h"
#include "qz_vbdll.h"

// Returns 53 with *event filled; 0 after printing a decoding error; any
// other library result unchanged (no message was delivered).
int read_event(ControllerGroup* group, uint32_t* sequence, Event* event);
