#include "shell/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The usage text must reach its reader: when it cannot be written (a full disk, a pipe whose
// reader has gone) the error stream says so and the status tells a script, as the common tools do.
[[noreturn]] void UsageAndExit() {
  PrintUsage();
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) std::exit(0);
  const int error = errno;
  std::fprintf(stderr, "Kelb: The usage text could not be written: %s.\n", std::strerror(error));
  std::exit(kExitUnwritten);
}

}  // namespace

void ParseCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (IsHelpOption(argument)) UsageAndExit();
    if (!IsConfigOption(argument)) SyntaxError(argument);
    // A configuration option with no name after it, or with an empty one, names nothing: refused
    // like any unknown argument rather than reading past the argument list or naming no file.
    if (i + 1 >= argc || argv[i + 1][0] == '\0') SyntaxError(argument);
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
