/*
 * Installs the exports, then hands qzadm_main's exit code to qz_finish_stdout.
 */
#include "cli/entry.h"
#include "cli/state_export.h"
#include "qz_stdout_check.h"

int main(int argc, char** argv) {
    install_command_exports();
    return qz_finish_stdout("qzadm", qzadm_main(argc, argv));
}
