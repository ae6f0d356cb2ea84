// The ends of the program once the host has started, each in a child process: a fatal signal
// that comes while the standard library is busy or locked, the configuration that the fatal end
// writes, a second fatal signal during the fatal end, and exits that are not the program's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "base/file_replacement.h"
#include "host/host.h"
#include "process_runner.h"
#include "shell/config.h"
#include "shell/lifecycle.h"

namespace {

const char kEngaged[] = "^Kelb: ExceptionHandler\\(\\) - engaged\\.\n";
const char kTerminated[] = "Kelb: Fatal Exception: SIGTERM \\[termination requested\\]\\.\n"
                           "Kelb cannot continue and will be terminated\\.\n";

std::string Golden() {
  std::ifstream file(KELB_SOURCE_DIR "/tests/golden/default.cfg", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A test that would hang ends after ten seconds instead. Not by an alarm: the host's interval
// timer takes its signal. The watchdog's thread takes no signal, so every one comes to the test.
void StartWatchdog() {
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved);
  std::thread([] {
    sleep(10);
    _exit(96);
  }).detach();
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

// The program up to its host start, in the folder, with the default settings and no window.
void StartedIn(const std::string& folder) {
  StartWatchdog();
  if (chdir(folder.c_str()) != 0) std::_Exit(99);
  InstallLayerHooks();
  ReadConfig("Kelb.cfg");
  InstallExceptionHandler();
  StartHost();
}

// Sends the signal to this process after the delay and then every interval (0: once).
void SignalSelfLater(int signal, long delay_ms, long interval_ms = 0) {
  sigevent event = {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = signal;
  timer_t timer;
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) std::_Exit(98);
  const itimerspec when = {{interval_ms / 1000, interval_ms % 1000 * 1000000}, {delay_ms / 1000, delay_ms % 1000 * 1000000}};
  timer_settime(timer, 0, &when, nullptr);
}

// Output and allocation without end, until a termination signal comes.
[[noreturn]] void BusyWithOutput() {
  for (unsigned i = 0;; ++i) {
    std::string line(100 + i % 900, static_cast<char>('a' + i % 26));
    std::printf("%s %u\n", line.c_str(), i);
    std::fprintf(stderr, "%s", "");
  }
}

void TerminatedDuringOutput(const std::string& folder) {
  StartedIn(folder);
  if (!std::freopen("/dev/null", "w", stdout)) std::_Exit(97);
  SignalSelfLater(SIGTERM, 50);
  BusyWithOutput();
}

TEST(HostEndsDeathTest, ATerminationDuringOutputEndsWithItsMessage) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  EXPECT_EXIT(TerminatedDuringOutput(dir.path()), testing::ExitedWithCode(1),
              std::string(kEngaged) + kTerminated + "$");
  EXPECT_EQ(dir.Read("Kelb.cfg"), Golden());
}

// Another thread holds both standard streams for good: a fatal end that used them would wait
// for ever.
void TerminatedWhileTheStreamsAreHeld(const std::string& folder) {
  StartedIn(folder);
  std::thread([] {
    flockfile(stdout);
    flockfile(stderr);
    for (;;) pause();
  }).detach();
  SignalSelfLater(SIGTERM, 50);
  for (;;) pause();
}

TEST(HostEndsDeathTest, TheFatalEndNeedsNoLockOfTheStandardLibrary) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  EXPECT_EXIT(TerminatedWhileTheStreamsAreHeld(dir.path()), testing::ExitedWithCode(1),
              std::string(kEngaged) + kTerminated + "$");
  EXPECT_EQ(dir.Read("Kelb.cfg"), Golden());
}

// The settings as they were last kept, as every run keeps them before it starts: a drive path
// given at the monitor's disk prompt reaches the file that the fatal end writes.
void TerminatedAfterANewSetting(const std::string& folder) {
  StartedIn(folder);
  Config.DrivePath2 = "System.dsk";
  KeepConfigForFatalEnd();
  std::raise(SIGTERM);
}

TEST(HostEndsDeathTest, TheFatalEndWritesTheSettingsOfTheLastRun) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  EXPECT_EXIT(TerminatedAfterANewSetting(dir.path()), testing::ExitedWithCode(1), kTerminated);
  const std::string written = dir.Read("Kelb.cfg");
  EXPECT_NE(written.find("\nDrivePath2 = System.dsk\n"), std::string::npos) << written;
}

// The error stream is a full pipe that nobody reads, so the fatal end waits in its message; a
// second termination signal then ends the process at once by the signal's default action.
void TerminatedTwice(const std::string& folder) {
  StartedIn(folder);
  int full[2];
  if (pipe(full) != 0) std::_Exit(96);
  fcntl(full[1], F_SETFL, O_NONBLOCK);
  const char block[4096] = {};
  while (write(full[1], block, sizeof block) > 0) {}
  fcntl(full[1], F_SETFL, 0);
  dup2(full[1], STDERR_FILENO);
  SignalSelfLater(SIGTERM, 20, 100);
  for (;;) pause();
}

TEST(HostEndsDeathTest, ASecondTerminationDuringTheFatalEndEndsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  EXPECT_EXIT(TerminatedTwice(dir.path()), testing::KilledBySignal(SIGTERM), std::string(kEngaged) + "$");
  EXPECT_FALSE(dir.Exists("Kelb.cfg"));
}

void TerminatedIn(const std::string& folder) {
  StartedIn(folder);
  std::raise(SIGTERM);
}

// The fatal end replaces the same files as the configuration writer, and says when it cannot.
TEST(HostEndsDeathTest, TheFatalEndReplacesOnlyAConfigurationFile) {
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    const char* name;
    const char* contents;  // of Kelb.cfg before, null for none
    bool link;             // Kelb.cfg is a link to other.cfg, which holds the contents
    const char* message;   // after the fatal line
    bool replaced;
  };
  const Case cases[] = {
      {"no file", nullptr, false, "", true},
      {"a configuration file", "RAMSize = 1\n", false, "", true},
      {"through a link", "RAMSize = 1\n", true, "", true},
      {"some other text", "Dear diary,\nit rained.\n", false,
       "Kelb: Kelb\\.cfg could not be saved: it is not a configuration file \\(it holds no setting\\)\\.\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = c.link ? "other.cfg" : "Kelb.cfg";
    if (c.contents) dir.Write(file, c.contents);
    if (c.link) {
      ASSERT_EQ(symlink("other.cfg", dir.File("Kelb.cfg").c_str()), 0);
    }
    // (The reader's own note on a file of another kind may come first.)
    EXPECT_EXIT(TerminatedIn(dir.path()), testing::ExitedWithCode(1),
                std::string(kEngaged + 1) + kTerminated + c.message + "$");
    EXPECT_EQ(dir.Read(file), c.replaced ? Golden() : c.contents);
    struct stat status;
    ASSERT_EQ(lstat(dir.File("Kelb.cfg").c_str(), &status), 0);
    EXPECT_EQ(S_ISLNK(status.st_mode), c.link);
    // Nothing else is left in the folder.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, c.link ? 2u : 1u);
  }
}

// Files left beside the configuration file under the names that this process's saves try (by an
// earlier process with the same id, killed outright) do not stop the fatal end's save: it goes
// through a name still free or, once every name is taken, rewrites the file in place.
void TerminatedWithNamesBesideTaken(const std::string& folder, unsigned taken) {
  for (unsigned attempt = 0; attempt < taken; ++attempt) {
    char name[4096];
    if (!NewFileNameBeside((folder + "/Kelb.cfg").c_str(), attempt, name, sizeof name)) std::_Exit(95);
    std::ofstream(name) << "left";
  }
  TerminatedIn(folder);
}

TEST(HostEndsDeathTest, FilesLeftBesideDoNotStopTheFatalEndsSave) {
  GTEST_FLAG_SET(death_test_style, "fast");
  for (unsigned taken : {1u, kNewFileAttempts}) {
    SCOPED_TRACE(taken);
    TempDir dir;
    dir.Write("Kelb.cfg", "RAMSize = 1\n");
    EXPECT_EXIT(TerminatedWithNamesBesideTaken(dir.path(), taken), testing::ExitedWithCode(1),
                std::string(kEngaged) + kTerminated + "$");
    EXPECT_EQ(dir.Read("Kelb.cfg"), Golden());
    unsigned left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (entry.path().filename() == "Kelb.cfg") continue;
      EXPECT_EQ(dir.Read(entry.path().filename().string()), "left") << entry.path();
      ++left;
    }
    EXPECT_EQ(left, taken);
  }
}

// An exit that is not one of the program's ends, such as a library's: the at-exit restore takes
// the host back and leaves the exit its status; it prints nothing and writes nothing.
void ExitOfALibrary(const std::string& folder) {
  StartedIn(folder);
  std::exit(3);
}

TEST(HostEndsDeathTest, AnotherExitKeepsItsStatus) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  EXPECT_EXIT(ExitOfALibrary(dir.path()), testing::ExitedWithCode(3), std::string(kEngaged) + "$");
  EXPECT_FALSE(dir.Exists("Kelb.cfg"));
}

void NormalEndIn(const std::string& folder) {
  StartedIn(folder);
  NormalEnd();
}

TEST(HostEndsDeathTest, TheNormalEndAfterTheHostStart) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  EXPECT_EXIT(NormalEndIn(dir.path()), testing::ExitedWithCode(0),
              std::string(kEngaged) + "Kelb: quit ok\\.\nKelb: Kelb\\.cfg saved\\.\n$");
  EXPECT_EQ(dir.Read("Kelb.cfg"), Golden());
}

}  // namespace
