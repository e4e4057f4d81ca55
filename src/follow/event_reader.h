// Reads one pending event message of a controller group from the library.
#pragma once

#include <cstdint>

#include "follow/event_decoder.h"
#include "qz_vbdll.h"

// The room the library's message is written into (4096 UTF-16 units).
constexpr int kMessageBufferBytes = 8192;

// The library writes the message into `landing` (kMessageBufferBytes, a
// place that outlives the process: see event_spool.h). Returns 53 with
// *event filled; 0 after printing a decoding error; any other library
// result unchanged (no message was delivered). The landing place is left
// holding the message: clear_landing once the event is safe elsewhere.
int read_event(ControllerGroup* group, uint32_t* sequence, Event* event, char* landing);

// A message left in the landing place by a process that ended before it
// cleared it: 1 with *event, 0 when there is none (or it can't be read,
// after printing why).
int decode_landed(const char* landing, Event* event);

// Marks the landing place empty.
void clear_landing(char* landing);
