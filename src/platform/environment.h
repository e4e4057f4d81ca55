// The process's environment variables as the tool reads its settings.
#pragma once

// The variable's value; null when it is unset or empty.
const char* environment_text(const char* name);
