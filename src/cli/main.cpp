#include "cli/entry.h"
#include "qz_stdout_check.h"

int main(int argc, char** argv) { return qz_finish_stdout("qzadm", qzadm_main(argc, argv)); }
