#include "platform/read_only_text.h"

// Not looked up here: every kept text is checked by its characters.
bool in_read_only_text(const char*) { return false; }
