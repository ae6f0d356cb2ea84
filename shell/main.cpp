/*
 * Passes control to KelbMain, which ends the process itself and never returns.
 */
#include "shell/lifecycle.h"

int main(int argc, char** argv) { return KelbMain(argc, argv); }
