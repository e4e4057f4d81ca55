// Reading the core configuration string into a ConfigSnapshot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/config_tokens.h"
#include "model/snapshot.h"
#include "qz_vbdll.h"

constexpr size_t kConfigBufferSize = 524288;  // 0x80000
constexpr uint32_t kDefaultOsSizeLimitMb = 2097119;  // 0x1FFFDF

// Largest array size in MB that create, transform and copy pass on.
// Starts at kDefaultOsSizeLimitMb; raised by a controller's "MX:" value.
extern uint32_t os_size_limit_mb;

// Parses `text` (`length` bytes, need not be NUL-terminated; it ends at
// its first NUL) into the snapshot. Returns 1 when parsed to its end or
// "Done:", 0 on a parse error.
int parse_config_text(ConfigSnapshot* snapshot, const char* text, size_t length);

// The same without a message: 1 when read and parsed, 0 on a parse error,
// kConfigUnreadable when the library can't give the text.
constexpr int kConfigUnreadable = -1;
int fetch_config_snapshot(const ControllerGroup* group, ConfigSnapshot* snapshot);

// Fetches `group`'s configuration string from the library and parses it.
// Prints "Could not open device\n" when it can't be fetched.
int read_config_snapshot(const ControllerGroup* group, ConfigSnapshot* snapshot);
