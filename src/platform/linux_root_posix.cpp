// The native host reads the running host's own /proc and /sys. This is the
// only definition in the tool; a test program that runs the tool over a
// fixture tree links its own definition instead, so no run of qzadm can be
// pointed at another tree.
#include "platform/linux_host.h"

const char* linux_host_root() { return "/"; }
