// The command line: "-h"/"--help" and "-c"/"--config" with a file name.
#pragma once

// Looks at every argument after the program name. "-c" or "--config" names the configuration
// file; the help option ends the program after the usage text (status 0, kExitUnwritten when the
// text could not be written); an argument it does not know, or a configuration option without a
// name, ends it with kExitUsageError.
void ParseCommandLine(int argc, char** argv);
void PrintUsage();
