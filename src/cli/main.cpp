#include "cli/entry.h"

int main(int argc, char** argv) { return qzadm_main(argc, argv); }
