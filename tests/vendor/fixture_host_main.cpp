// qzadm whose native host reads a fixture tree of /proc and /sys instead
// of the host's own: `qzadm_fixture_host ROOT ARGUMENTS...` runs the tool
// with ARGUMENTS over ROOT. Built for the tests only: it links its own
// linux_host_root(), in place of the tool's, which always answers "/".
#include "cli/entry.h"
#include "platform/linux_host.h"

namespace {

const char* fixture_root = nullptr;

}  // namespace

const char* linux_host_root() { return fixture_root; }

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    fixture_root = argv[1];
    argv[1] = argv[0];
    return qzadm_main(argc - 1, argv + 1);
}
