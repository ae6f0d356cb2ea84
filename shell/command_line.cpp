#include "shell/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "shell/config.h"
#include "shell/exit_status.h"

namespace {

bool IsHelpOption(std::string_view argument) { return argument == "-h" || argument == "--help"; }
bool IsConfigOption(std::string_view argument) { return argument == "-c" || argument == "--config"; }

[[noreturn]] void SyntaxError(const char* argument) {
  std::printf("Kelb: syntax error: %s\n", argument);
  std::exit(kExitUsageError);
}

}  // namespace

void ParseCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (IsHelpOption(argument)) {
      PrintUsage();
      std::exit(0);
    }
    if (!IsConfigOption(argument)) SyntaxError(argument);
    // A configuration option with no name after it names nothing: refused like any unknown
    // argument rather than reading past the argument list.
    if (i + 1 >= argc) SyntaxError(argument);
    ConfigFileName = argv[++i];
  }
}

void PrintUsage() {
  std::fputs("Kelb: The Kelb Emulator.    \n", stdout);
  std::fputs("      version 0.1.9 for MS-DOS systems.\n\n", stdout);
  std::fputs("Summary of command-line options:         \n", stdout);
  std::fputs("  -h, --help              : Print help   \n", stdout);
  std::fputs("  -c, --config [filename] : Use a different file for config instead of Kelb.cfg\n", stdout);
}
