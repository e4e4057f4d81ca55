/*
 * Program entry point: passes the arguments to qzstat_main and returns its exit code.
 */
#include "stat/stat_main.h"

int main(int argc, char** argv) { return qzstat_main(argc, argv); }
