// The fatal end as the signal handler takes it: the texts, the configuration file, and a second
// fatal signal during the fatal end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "host/host.h"
#include "process_runner.h"
#include "shell/config.h"
#include "shell/lifecycle.h"

namespace {

std::string Golden() {
  std::ifstream file(KELB_SOURCE_DIR "/tests/golden/default.cfg", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A regular expression that matches exactly the text.
std::string WholeText(const std::string& text) {
  std::string pattern = "^";
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  pattern += '$';
  return pattern;
}

// The fatal end in the folder, with the default settings, as a fatal signal would start it once
// the program has read its configuration and installed the handler.
void FatalSignalIn(const std::string& folder, int signal) {
  if (chdir(folder.c_str()) != 0) std::_Exit(99);
  InstallLayerHooks();
  ReadConfig("absent.cfg");
  InstallExceptionHandler();
  ExceptionHandler(signal);
}

struct SignalText {
  int signal;
  const char* text;
};

const SignalText kSignalTexts[] = {
    {SIGABRT, "SIGABRT [abort() requested].\nKelb cannot continue and will be terminated."},
    {SIGPIPE, "SIGPIPE [broken pipe] - restart your system."},
    {SIGFPE, "SIGFPE  [FPU fatal exception].\nKelb cannot continue and will be terminated."},
    {SIGUSR2,
     "The emulated m68k has encountered an illegal instruction.Kelb cannot continue and will be terminated."},
    {SIGWINCH, "Unknown exception.\nKelb cannot continue and will be terminated."},
};

TEST(ShellEndsDeathTest, FatalSignalTextsAndTheConfigurationFile) {
  // Forked, so that the child writes into this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const SignalText& c : kSignalTexts) {
    SCOPED_TRACE(c.signal);
    TempDir dir;
    EXPECT_EXIT(FatalSignalIn(dir.path(), c.signal), testing::ExitedWithCode(1),
                WholeText(std::string("Kelb: ExceptionHandler() - engaged.\nKelb: Fatal Exception: ") + c.text + "\n"));
    EXPECT_EQ(dir.Read("Kelb.cfg"), Golden());
  }
}

TEST(ShellEndsDeathTest, AConfigurationFileLeftUnsavedIsNamed) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  dir.Write("Kelb.cfg", "RAMSize = 2\n");
  chmod(dir.File("Kelb.cfg").c_str(), 0444);
  EXPECT_EXIT(FatalSignalIn(dir.path(), SIGABRT), testing::ExitedWithCode(1),
              WholeText("Kelb: ExceptionHandler() - engaged.\n"
                        "Kelb: Fatal Exception: SIGABRT [abort() requested].\nKelb cannot continue and will be "
                        "terminated.\nKelb: Kelb.cfg could not be saved: it is read-only.\n"));
  EXPECT_EQ(dir.Read("Kelb.cfg"), "RAMSize = 2\n");
}

void SecondFatalSignal(const std::string& folder) {
  if (chdir(folder.c_str()) != 0) std::_Exit(99);
  InstallExceptionHandler();
  FatalSignalEntered = 1;  // as if the fatal end were under way
  std::raise(SIGTERM);
}

TEST(ShellEndsDeathTest, ASecondFatalSignalEndsAtOnceByItsDefaultAction) {
  // Forked, so that the child writes into this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  EXPECT_EXIT(SecondFatalSignal(dir.path()), testing::KilledBySignal(SIGTERM),
              "^Kelb: ExceptionHandler\\(\\) - engaged\\.\n$");
  EXPECT_FALSE(dir.Exists("Kelb.cfg"));
}

}  // namespace
