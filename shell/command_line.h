// The command line: "-h"/"--help" and "-c"/"--config" with a file name.
#pragma once

void ParseCommandLine(int argc, char** argv);
void PrintUsage();
