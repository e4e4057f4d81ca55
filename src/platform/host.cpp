#include "platform/host.h"
#include "platform/host_select.h"

namespace host {

Operations operations = kNativeHost;

const char kProgramsAtCap[] = "too many programs running";

void use_native_host() { operations = kNativeHost; }

}  // namespace host
