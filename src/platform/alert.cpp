// qz_alert: a warning line that also goes to the host's system log. Apart
// from warning.cpp, so readers that only warn don't need the host.
#include <cstdarg>
#include <cstdio>

#include "platform/host.h"
#include "platform/warning.h"

namespace {

constexpr int kErrorPriority = 3;

}  // namespace

void qz_alert(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    qz_vwarn(line, sizeof line, format, args);
    va_end(args);
    host::operations.system_log(kErrorPriority, line);
}
