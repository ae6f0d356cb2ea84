// The writers of the user's files by their one set of rules: the configuration file at the
// normal end and at the fatal end, and the parameter RAM when the guest saves it. Each meets
// the same folders (links, permissions, a folder it may not write, files left beside) and must
// write the same file or refuse for the same reason, and no save may leave a file behind,
// whatever signal interrupts it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/file_replacement.h"
#include "host/host.h"
#include "machine/rtc.h"
#include "process_runner.h"
#include "shell/config.h"
#include "shell/lifecycle.h"

namespace {

namespace fs = std::filesystem;

std::string Golden() {
  std::ifstream file(KELB_SOURCE_DIR "/tests/golden/default.cfg", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// What the configuration writers here write: the defaults with 2 MB of RAM.
void UseTheSettingsWritten() {
  StoreConfigDefaults(Config);
  Config.RAMSize = 2;
}

std::string ConfigWritten() {
  std::string text = Golden();
  const size_t at = text.find("RAMSize = 1\n");
  if (at != std::string::npos) text.replace(at, 12, "RAMSize = 2\n");
  return text;
}

std::string PramWritten() {
  std::string bytes(kPramSize, '\0');
  for (size_t i = 0; i < kPramSize; ++i) bytes[i] = static_cast<char>(0x40 + 3 * i);
  return bytes;
}

// The reason inside a message's frame, empty for no message.
std::string ReasonIn(const std::string& message, const std::string& before, const std::string& after) {
  if (message.empty()) return "";
  if (message.size() < before.size() + after.size() || !message.starts_with(before) || !message.ends_with(after))
    return "unexpected message: " + message;
  return message.substr(before.size(), message.size() - before.size() - after.size());
}

// ---- The writers -------------------------------------------------------------------------

// Each saves the file under the path and gives why it could not, empty when it saved.
using Save = std::string (*)(const std::string& path);

std::string SaveAtTheNormalEnd(const std::string& path) {
  UseTheSettingsWritten();
  std::string why;
  return WriteConfig(path, &why) ? "" : why;
}

// What the code writes on standard error, taken through a pipe rather than a file, which a
// file-size limit would cut.
std::string StandardErrorOf(void (*code)()) {
  int err[2];
  if (pipe(err) != 0) return "no pipe";
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  dup2(err[1], STDERR_FILENO);
  close(err[1]);
  code();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  char buffer[4096];
  fcntl(err[0], F_SETFL, O_NONBLOCK);  // all of it is in the pipe already
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(err[0]);
  return text;
}

std::string SaveTheParameterRam(const std::string& path) {
  PramFileName = path;
  PramSaveFailureReported = false;
  std::memcpy(Pram, PramWritten().data(), kPramSize);
  const std::string message = StandardErrorOf(PramSave);
  PramFileName = "Kelb.PRA";
  PramSaveFailureReported = false;
  return ReasonIn(message, "Kelb: The " + path + " could not be written (",
                  "); the parameter RAM changes last only until Kelb ends.\n");
}

const char kTerminated[] =
    "Kelb: ExceptionHandler() - engaged.\n"
    "Kelb: Fatal Exception: SIGTERM [termination requested].\nKelb cannot continue and will be terminated.\n";

// The file-size limit of the child processes that save, the signal of a write past it ignored
// as the program ignores it.
rlim_t g_file_size_limit = RLIM_INFINITY;

void LimitFileSize() {
  if (g_file_size_limit == RLIM_INFINITY) return;
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = g_file_size_limit;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(98);
}

// The program prepared for its fatal end, which will save the file under the path.
void PreparedForTheFatalEnd(const std::string& path) {
  ConfigFileName = path;
  InstallLayerHooks();
  UseTheSettingsWritten();
  InstallExceptionHandler();
}

// What a child process that runs the code writes to the descriptor that it is given, read to
// the child's end; the child must exit with the status.
std::string WrittenByAChild(const std::function<void(int fd)>& code, int status_expected) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    code(out[1]);
    _exit(99);
  }
  close(out[1]);
  std::string written;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == status_expected) << status;
  return written;
}

// A child process that ends with the fatal end once the program has prepared it.
std::string SaveAtTheFatalEnd(const std::string& path) {
  const std::string message = WrittenByAChild(
      [&path](int fd) {
        dup2(fd, STDERR_FILENO);
        close(fd);
        LimitFileSize();
        PreparedForTheFatalEnd(path);
        std::raise(SIGTERM);
      },
      1);
  if (!message.starts_with(kTerminated)) return "unexpected message: " + message;
  return ReasonIn(message.substr(sizeof kTerminated - 1), "Kelb: " + path + " could not be saved: ", ".\n");
}

struct Writer {
  const char* name;
  const char* file;          // its file in the folder
  std::string old_contents;  // a file of its kind, which it replaces
  std::string new_contents;  // what it writes
  Save save;
  bool in_this_process;  // the save runs in the test's own process
};

std::vector<Writer> Writers() {
  return {
      {"NormalEnd", "Kelb.cfg", "RAMSize = 4\n", ConfigWritten(), SaveAtTheNormalEnd, true},
      {"ParameterRam", "Kelb.PRA", std::string(kPramSize, '\x11'), PramWritten(), SaveTheParameterRam, true},
      {"FatalEnd", "Kelb.cfg", "RAMSize = 4\n", ConfigWritten(), SaveAtTheFatalEnd, false},
  };
}

// ---- The folders they meet ---------------------------------------------------------------

void Link(const TempDir& dir, const std::string& name, const std::string& target) {
  ASSERT_EQ(symlink(target.c_str(), dir.File(name).c_str()), 0) << name;
}

void Folder(const TempDir& dir, const std::string& name) { ASSERT_TRUE(fs::create_directory(dir.File(name))); }

void File(const TempDir& dir, const std::string& name, const std::string& contents, mode_t mode) {
  dir.Write(name, contents);
  ASSERT_EQ(chmod(dir.File(name).c_str(), mode), 0);
}

void NamesBesideTaken(const TempDir& dir, const std::string& name, unsigned count) {
  for (unsigned attempt = 0; attempt < count; ++attempt) {
    char taken[4096];
    ASSERT_TRUE(NewFileNameBeside(dir.File(name).c_str(), attempt, taken, sizeof taken));
    std::ofstream(taken) << "another save's";
  }
}

struct RuleCase {
  const char* name;
  void (*make)(const TempDir& dir, const Writer& writer);
  bool as_ordinary_user;
  const char* written;  // the file that holds the new contents afterwards: "" the writer's own,
                        // null none (the folder stays as it was)
  std::string why;
  bool names_of_this_process = false;  // it takes the names that a save in this process tries
};

std::vector<RuleCase> RuleCases() {
  std::vector<RuleCase> cases = {
      {"NoFile", [](const TempDir&, const Writer&) {}, false, "", ""},
      {"AFileOfItsKind", [](const TempDir& d, const Writer& w) { File(d, w.file, w.old_contents, 0640); }, false, "",
       ""},
      {"ALink", [](const TempDir& d, const Writer& w) {
         Folder(d, "saved");
         File(d, "saved/real", w.old_contents, 0600);
         Link(d, w.file, "saved/real");
       }, false, "saved/real", ""},
      // Each link's contents are relative to its own folder.
      {"TwoLinks", [](const TempDir& d, const Writer& w) {
         Folder(d, "links");
         Folder(d, "saved");
         Link(d, w.file, "links/next");
         Link(d, "links/next", "../saved/real");
       }, false, "saved/real", ""},
      {"ADanglingLink", [](const TempDir& d, const Writer& w) {
         Folder(d, "saved");
         Link(d, w.file, "saved/real");
       }, false, "saved/real", ""},
      {"ADanglingLinkIntoAMissingFolder", [](const TempDir& d, const Writer& w) { Link(d, w.file, "gone/real"); },
       false, nullptr, "No such file or directory"},
      {"ALinkToItself", [](const TempDir& d, const Writer& w) { Link(d, w.file, w.file); }, false, nullptr,
       "Too many levels of symbolic links"},
      // The write bits bind root too.
      {"AReadOnlyFileAsRoot", [](const TempDir& d, const Writer& w) { File(d, w.file, w.old_contents, 0444); },
       false, nullptr, "it is read-only"},
      {"AReadOnlyFileAsAUser", [](const TempDir& d, const Writer& w) { File(d, w.file, w.old_contents, 0444); },
       true, nullptr, "it is read-only"},
      {"ALinkToAReadOnlyFile", [](const TempDir& d, const Writer& w) {
         File(d, "real", w.old_contents, 0444);
         Link(d, w.file, "real");
       }, false, nullptr, "it is read-only"},
      // No file can be made beside it: the file is rewritten in place.
      {"AWritableFileInAReadOnlyFolder", [](const TempDir& d, const Writer& w) {
         File(d, w.file, w.old_contents, 0666);
         chmod(d.path().c_str(), 0555);
       }, true, "", ""},
      {"NoFileInAReadOnlyFolder", [](const TempDir& d, const Writer&) { chmod(d.path().c_str(), 0555); }, true,
       nullptr, "Permission denied"},
      {"NamesBesideTaken", [](const TempDir& d, const Writer& w) {
         File(d, w.file, w.old_contents, 0640);
         NamesBesideTaken(d, w.file, 3);
       }, false, "", "", true},
      {"EveryNameBesideTaken", [](const TempDir& d, const Writer& w) {
         File(d, w.file, w.old_contents, 0640);
         NamesBesideTaken(d, w.file, kNewFileAttempts);
       }, false, "", "", true},
  };
  // Only root can make a file that is another user's.
  if (geteuid() == 0)
    cases.push_back({"AnotherUsersFile",
                     [](const TempDir& d, const Writer& w) { File(d, w.file, w.old_contents, 0644); }, true, nullptr,
                     "it is read-only"});
  return cases;
}

TEST(FileReplacementTest, EveryWriterFollowsTheSameRules) {
  for (const Writer& writer : Writers()) {
    for (const RuleCase& c : RuleCases()) {
      if (c.names_of_this_process && !writer.in_this_process) continue;  // see HostEndsDeathTest
      SCOPED_TRACE(std::string(writer.name) + " " + c.name);
      TempDir dir;
      dir.AllowEveryone();
      c.make(dir, writer);
      std::map<std::string, std::string> expected = FolderState(dir.path());
      if (c.written) {
        const std::string written = *c.written ? c.written : writer.file;
        const auto old = expected.find(written);
        const std::string mode = old != expected.end() ? old->second.substr(0, 5) : NewFilePermissions();
        expected[written] = mode + writer.new_contents;
      }
      std::string why;
      {
        std::optional<AsOrdinaryUser> user;
        if (c.as_ordinary_user) user.emplace();
        why = writer.save(dir.File(writer.file));
      }
      EXPECT_EQ(why, c.why);
      EXPECT_EQ(FolderState(dir.path()), expected);
      chmod(dir.path().c_str(), 0700);
    }
  }
}

// ---- A rewrite in place that fails -------------------------------------------------------

// The writer's save in a child process with the file-size limit, so that the limit binds nothing
// else; the fatal end's writer makes a child of its own.
std::string SaveWithTheFileSizeLimit(const Writer& writer, const std::string& path) {
  if (!writer.in_this_process) return writer.save(path);
  return WrittenByAChild(
      [&](int fd) {
        LimitFileSize();
        const std::string why = writer.save(path);
        if (write(fd, why.data(), why.size()) != static_cast<ssize_t>(why.size())) _exit(97);
        _exit(0);
      },
      0);
}

struct CutRewriteCase {
  const char* name;
  std::string (*old_contents)(const Writer& writer);
};

// A file-size limit halfway through the new contents, which binds the in-place rewrite of a
// writable file in a folder where no new file can be made beside it.
const CutRewriteCase kCutRewriteCases[] = {
    // The new contents run past the old end and past the limit.
    {"AShortOldFile",
     [](const Writer& w) { return w.old_contents.substr(0, w.new_contents.size() / 4); }},
    // The limit lies inside the old bytes, which the new ones begin to overwrite.
    {"ALongOldFile",
     [](const Writer& w) { return w.old_contents + std::string(2 * w.new_contents.size(), '/'); }},
};

TEST(FileReplacementTest, ARewriteInPlaceCutShortLeavesTheOldFileWhole) {
  for (const Writer& writer : Writers()) {
    for (const CutRewriteCase& c : kCutRewriteCases) {
      SCOPED_TRACE(std::string(writer.name) + " " + c.name);
      TempDir dir;
      dir.AllowEveryone();
      File(dir, writer.file, c.old_contents(writer), 0666);
      chmod(dir.path().c_str(), 0555);
      const std::map<std::string, std::string> before = FolderState(dir.path());
      g_file_size_limit = writer.new_contents.size() / 2;
      std::string why;
      {
        AsOrdinaryUser user;
        why = SaveWithTheFileSizeLimit(writer, dir.File(writer.file));
      }
      g_file_size_limit = RLIM_INFINITY;
      EXPECT_EQ(why, "File too large");
      EXPECT_EQ(FolderState(dir.path()), before);
      chmod(dir.path().c_str(), 0700);
    }
  }
}

// ---- Signals during a save ---------------------------------------------------------------

// Sends the signal to this process after the delay.
void SignalSelfLater(int signal, long delay_us) {
  sigevent event = {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = signal;
  timer_t timer;
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) std::_Exit(98);
  const itimerspec when = {{0, 0}, {delay_us / 1000000, delay_us % 1000000 * 1000}};
  timer_settime(timer, 0, &when, nullptr);
}

struct SavingWriter {
  const char* name;
  const char* file;
  void (*save)();
};

void SaveConfigFile() { WriteConfig("Kelb.cfg"); }
void SaveParameterRam() { PramSave(); }

const SavingWriter kSavingWriters[] = {
    {"NormalEnd", "Kelb.cfg", SaveConfigFile},
    {"ParameterRam", "Kelb.PRA", SaveParameterRam},
};

// Saves the writer's file over and over in the folder until the signal ends the program.
[[noreturn]] void SavingWhenSignalled(const std::string& folder, const SavingWriter& writer, int signal,
                                      long delay_us) {
  if (chdir(folder.c_str()) != 0) std::_Exit(99);
  InstallLayerHooks();
  UseTheSettingsWritten();
  std::memcpy(Pram, PramWritten().data(), kPramSize);
  InstallExceptionHandler();
  std::signal(SIGINT, SIG_DFL);  // as it stands until the monitor runs
  writer.save();
  SignalSelfLater(signal, delay_us);
  for (;;) writer.save();
}

struct SignalCase {
  int signal;
  const char* fatal_text;  // the fatal end's text; null: the signal's default action ends the program
};

TEST(FileReplacementDeathTest, ASignalDuringASaveLeavesNothingBeside) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const SignalCase signals[] = {
      {SIGTERM, "SIGTERM \\[termination requested\\]"},
      {SIGHUP, "SIGHUP  \\[modem hangup\\]"},
      // A fault cannot wait until the save is done: its fatal end removes the new file.
      {SIGSEGV, "SIGSEGV \\[general protection fault\\]"},
      // A signal that the program does not take (here the interrupt signal, which the monitor
      // takes only once it runs) ends it once the save is done.
      {SIGINT, nullptr},
      // A fault that takes no fatal end ends the program at once, and takes the new file with it.
      {SIGBUS, nullptr},
  };
  for (const SavingWriter& writer : kSavingWriters) {
    for (const SignalCase& s : signals) {
      for (long delay_us : {1000, 2500, 4000, 7000, 11000}) {
        SCOPED_TRACE(std::string(writer.name) + " signal " + std::to_string(s.signal) + " after " +
                     std::to_string(delay_us) + " us");
        TempDir dir;
        std::map<std::string, std::string> expected;
        if (s.fatal_text) {
          EXPECT_EXIT(SavingWhenSignalled(dir.path(), writer, s.signal, delay_us), testing::ExitedWithCode(1),
                      std::string("Kelb: Fatal Exception: ") + s.fatal_text);
          // The fatal end writes the configuration file once the save it waited for is done.
          expected["Kelb.cfg"] = NewFilePermissions() + ConfigWritten();
        } else {
          EXPECT_EXIT(SavingWhenSignalled(dir.path(), writer, s.signal, delay_us), testing::KilledBySignal(s.signal),
                      "");
        }
        const bool config = writer.file == std::string("Kelb.cfg");
        expected[writer.file] = NewFilePermissions() + (config ? ConfigWritten() : PramWritten());
        EXPECT_EQ(FolderState(dir.path()), expected);
      }
    }
  }
}

// ---- A fault during the fatal end's save ------------------------------------------------

int g_fault;

// The stand-in for a fault that comes in the middle of a save: the first flush of a file to disk
// (which every save makes once its bytes are written) raises the fault instead.
void FaultAtTheFirstFlush(int) {
  static bool raised = false;
  if (!raised) {
    raised = true;
    std::raise(g_fault);
  }
}

// From here on every flush of this process calls FaultAtTheFirstFlush; false when the system does
// not let a process filter its own system calls.
bool TrapFlushes() {
  struct sigaction action = {};
  action.sa_handler = FaultAtTheFirstFlush;
  action.sa_flags = SA_NODEFER;
  sigaction(SIGSYS, &action, nullptr);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fsync, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

bool FlushesCanBeTrapped() {
  const pid_t child = fork();
  if (child == 0) _exit(TrapFlushes() ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

[[noreturn]] void FaultDuringTheFatalEndsSave(const std::string& path, int fault) {
  PreparedForTheFatalEnd(path);
  g_fault = fault;
  if (!TrapFlushes()) _exit(97);
  std::raise(SIGTERM);
  _exit(99);
}

TEST(FileReplacementDeathTest, AFaultDuringTheFatalEndsSaveUndoesIt) {
  GTEST_FLAG_SET(death_test_style, "fast");
  if (!FlushesCanBeTrapped()) GTEST_SKIP() << "no system-call filter for the stand-in fault";
  struct Folder {
    const char* name;
    bool read_only;  // no file can be made beside: the file is rewritten in place
  };
  for (const Folder folder : {Folder{"ThroughANewFile", false}, Folder{"InPlace", true}}) {
    for (int fault : {SIGSEGV, SIGBUS}) {
      SCOPED_TRACE(std::string(folder.name) + " signal " + std::to_string(fault));
      TempDir dir;
      dir.AllowEveryone();
      File(dir, "Kelb.cfg", "RAMSize = 4\n", 0666);
      if (folder.read_only) chmod(dir.path().c_str(), 0555);
      const std::map<std::string, std::string> before = FolderState(dir.path());
      {
        std::optional<AsOrdinaryUser> user;
        if (folder.read_only) user.emplace();
        EXPECT_EXIT(FaultDuringTheFatalEndsSave(dir.File("Kelb.cfg"), fault), testing::KilledBySignal(fault),
                    "SIGTERM \\[termination requested\\]");
      }
      EXPECT_EQ(FolderState(dir.path()), before);
      chmod(dir.path().c_str(), 0700);
    }
  }
}

}  // namespace
