/*
 * Hands the arguments to qzlayout_main and returns its result as the exit status.
 */
#include "layout/layout_main.h"

int main(int argc, char** argv) { return qzlayout_main(argc, argv); }
