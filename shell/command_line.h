// The command line: "-h"/"--help" and "-c"/"--config" with a file name.
#pragma once

// Looks at every argument after the program name; the help option and any argument it does
// not know end the program with exit status 0. "-c" or "--config" names the configuration file.
void ParseCommandLine(int argc, char** argv);
void PrintUsage();
