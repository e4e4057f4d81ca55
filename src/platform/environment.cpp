/*
 * Treats an empty value like an unset one, returning null for both.
 */
#include "platform/environment.h"

#include <cstdlib>

const char* environment_text(const char* name) {
    const char* value = getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}
