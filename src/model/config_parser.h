// Reading the core configuration string into a ConfigSnapshot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/snapshot.h"
#include "qz_vbdll.h"

constexpr size_t kConfigBufferSize = 524288;  // 0x80000
constexpr size_t kMaxTokenLength = 119;
constexpr uint32_t kDefaultOsSizeLimitMb = 2097119;  // 0x1FFFDF

// Largest array size in MB that create, transform and copy pass on.
// Starts at kDefaultOsSizeLimitMb; raised by a controller's "MX:" value.
extern uint32_t os_size_limit_mb;

// Cursor over a configuration text. `end` bounds the text: the scan stops
// at the first NUL or at `end`, whichever comes first.
struct ConfigCursor {
    const char* pos;
    const char* end;
};

// Gives the next token into `token` (room kMaxTokenLength + 1). Returns 1
// when a token was read (possibly empty), 0 at the end of the text.
int next_config_token(ConfigCursor* cursor, char* token);

// The same token in place: its first character and its length (at most
// kMaxTokenLength; the rest of a longer token is skipped). False at the
// end of the text.
bool next_config_view(ConfigCursor* cursor, const char** token, size_t* length);

// Parses `text` (`length` bytes, need not be NUL-terminated) into the
// snapshot. Returns 1 when parsed to its end or "Done:", 0 on a parse error.
int parse_config_text(ConfigSnapshot* snapshot, const char* text, size_t length);

// The same parse with every field read token by token, without the
// one-pass reading of a field's common form: the reference that tests
// hold parse_config_text to.
int parse_config_text_in_full(ConfigSnapshot* snapshot, const char* text, size_t length);

// The same without a message: 1 when read and parsed, 0 on a parse error,
// kConfigUnreadable when the library can't give the text.
constexpr int kConfigUnreadable = -1;
int fetch_config_snapshot(const ControllerGroup* group, ConfigSnapshot* snapshot);

// Fetches `group`'s configuration string from the library and parses it.
// Prints "Could not open device\n" when it can't be fetched.
int read_config_snapshot(const ControllerGroup* group, ConfigSnapshot* snapshot);
