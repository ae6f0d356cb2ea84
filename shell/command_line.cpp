#include "shell/command_line.h"

void ParseCommandLine(int, char**) {}
void PrintUsage() {}
