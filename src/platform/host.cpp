#include "platform/host.h"
#include "platform/host_select.h"

namespace host {

Operations operations = kNativeHost;

void use_native_host() { operations = kNativeHost; }

}  // namespace host
