/*
 * Runs child programs with their standard streams on pipes, gathers what they print and how they
 * end, and makes the folders and the small filesystem that tests use. Run does a whole run in one
 * call: it forks, feeds the input, drains both outputs, sends any planned signal, and reaps the
 * child. ChildProcess keeps a child open between calls; Collect is its one step that reads and
 * reaps, and the waiting methods repeat it. A child's status is taken after its streams are done
 * with, so that its last output is kept. A child that fails before its program starts ends with
 * status 127.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// When a signal goes to the child: after a time, or once the child catches the interrupt signal.
struct SignalPlan {
  // 0 means that no signal is sent.
  int signal = 0;
  // Counted from just after the fork. 0 sends nothing unless when_running is set.
  double after_seconds = 0;
  bool when_running = false;
};

// True when the child has a handler of its own for the signal (Linux's SigCgt mask).
bool Catches(pid_t pid, int signal) {
  // In the mask signal n is bit n - 1. For SIGINT, which is 2, a mask of 4002 shifted right by 1
  // gives 2001, whose lowest bit is set. If the process is gone the file does not open, the loop
  // reads nothing and the answer is false.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("SigCgt:")) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

// Has no timer of its own: a signal goes out only during a call of Poll, so Run calls it on every
// round of its loop.
class Signaller {
 public:
  Signaller(const SignalPlan& plan, pid_t pid) : plan_(plan), pid_(pid) {}

  void Poll(double seconds) {
    if (plan_.signal == 0) return;
    if (!plan_.when_running) {
      if (!sent_ && plan_.after_seconds > 0 && seconds > plan_.after_seconds) Send(seconds);
      return;
    }
    // Remembered once seen, so /proc is not read again on later rounds.
    if (!running_) running_ = Catches(pid_, SIGINT);
    if (!running_) return;
    // SIGINT is repeated while Run keeps polling, other signals go once. After a first SIGINT at
    // 0.30 s the next goes at the first poll past 0.40 s.
    if (!sent_ || (plan_.signal == SIGINT && seconds - last_ > 0.1)) Send(seconds);
  }

 private:
  void Send(double seconds) {
    kill(pid_, plan_.signal);
    sent_ = true;
    last_ = seconds;
  }

  SignalPlan plan_;
  pid_t pid_;
  bool running_ = false;
  bool sent_ = false;
  double last_ = 0;
};

// Both outputs are read in one loop, because reading one to its end first would leave the child
// blocked as soon as the other pipe was full.
ProcessResult Run(const std::string& program, const std::vector<std::string>& arguments, const std::string& cwd,
                  const std::string& input, double timeout_seconds, const SignalPlan& plan) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The copies on 0, 1 and 2 stay open. A child that kept in_pipe[1] would never see the end of
    // its own input.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    // The folder changes before execv, so a relative program path counts from cwd. _exit leaves
    // without running the exit handlers or flushing the buffers copied from the test process.
    if (chdir(cwd.c_str()) != 0) _exit(127);
    // No window on the desktop of whoever runs the tests: the program runs in the terminal.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent must drop the child's ends: while it held a writing end itself, the reads below
  // would never report the end of a stream.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Writing to a child that has closed its input would otherwise kill the test process; now the
  // write fails instead. The setting holds for the whole process and is not put back.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  // The child reads end of file at once. written equals input.size() from the start, so neither of
  // the later closes of this descriptor is reached.
  if (input.empty()) close(in_pipe[1]);

  ProcessResult result;
  const auto start = std::chrono::steady_clock::now();
  Signaller signaller(plan, pid);
  int open_streams = 2;
  while (open_streams > 0) {
    // A finished output stream has the descriptor -1, which poll skips. The input is left out by
    // the count below once it is all written, since its descriptor is closed by then.
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
    const bool writing = written < input.size();
    // The wait ends after 10 ms even if the child is silent, so that the signal and the time limit
    // are still looked at.
    poll(fds, writing ? 3 : 2, 10);
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        (i == 0 ? out_pipe[0] : err_pipe[0]) = -1;
        --open_streams;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
    }
    if (writing && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in_pipe[1], input.data() + written, input.size() - written);
      // A failed write counts as everything written: the child takes no more input, so the rest is
      // dropped and the pipe closed once.
      written = n > 0 ? written + static_cast<size_t>(n) : input.size();
      if (written >= input.size()) close(in_pipe[1]);
    }
    signaller.Poll(Seconds(start));
    // Output received before the limit is kept. The killed child is still reaped below.
    if (Seconds(start) > timeout_seconds) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
  }
  // Still open only if the loop ended before the whole input was sent.
  if (written < input.size()) close(in_pipe[1]);
  for (int fd : {out_pipe[0], err_pipe[0]})
    if (fd >= 0) close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& cwd, const std::string& input, double timeout_seconds,
                         double signal_after_seconds, int send_signal) {
  return Run(program, arguments, cwd, input, timeout_seconds, {send_signal, signal_after_seconds, false});
}

ProcessResult RunProcessSignalledWhenRunning(const std::string& program, const std::vector<std::string>& arguments,
                                             const std::string& cwd, int send_signal, double timeout_seconds) {
  return Run(program, arguments, cwd, "", timeout_seconds, {send_signal, 0, true});
}

// ---- ChildProcess ------------------------------------------------------------------------

namespace {

// In the child before it starts the program. The widowed pipes and the files are put in place
// while the standard streams are all open, so that none of their new descriptors takes a standard
// stream's number; the closed streams go last.
void SetUpStreams(const ChildStreams& streams) {
  // With its reading end closed the pipe has no reader, so what the program writes there raises
  // SIGPIPE or fails with EPIPE.
  for (int fd : streams.widowed) {
    int widowed[2];
    if (pipe(widowed) != 0) _exit(127);
    close(widowed[0]);
    dup2(widowed[1], fd);
    close(widowed[1]);
  }
  for (const auto& [fd, name] : streams.files) {
    // Opened before the change of folder, so a relative name counts from the test's folder and not
    // from cwd. The file must exist, since nothing here creates it.
    const int file = open(name.c_str(), fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (file < 0) _exit(127);
    dup2(file, fd);
    close(file);
  }
  for (int fd : streams.closed) close(fd);
  signal(SIGPIPE, SIG_DFL);  // as a shell starts a program, whatever the test does with it
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& cwd, const std::vector<std::string>& environment,
                           const ChildStreams& streams) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    SetUpStreams(streams);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    for (const std::string& entry : environment) {
      // "LANG=C" sets the variable, while "LANG=" and "LANG" both remove it. Only the first '='
      // divides, so "A=b=c" gives A the value "b=c".
      const size_t equals = entry.find('=');
      const std::string name = entry.substr(0, equals);
      if (equals == std::string::npos || equals + 1 == entry.size()) unsetenv(name.c_str());
      else setenv(name.c_str(), entry.c_str() + equals + 1, 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // A name without a slash is looked up in PATH as the entries above have left it.
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // These three ends belong to the object from here on; -1 marks one that is already closed.
  in_ = in_pipe[1];
  out_ = out_pipe[0];
  err_ = err_pipe[0];
  signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
  // A reaped child's number may be given to another process, so the kill is only for a child not
  // yet reaped. WaitForExit then reaps it, so that no zombie stays behind.
  if (!ended_) {
    kill(pid_, SIGKILL);
    WaitForExit(10);
  }
  for (int fd : {in_, out_, err_})
    if (fd >= 0) close(fd);
}

// Blocks while the pipe is full. The rest of the text is dropped without notice if the input is
// closed on either side.
void ChildProcess::Write(const std::string& text) {
  size_t written = 0;
  while (in_ >= 0 && written < text.size()) {
    const ssize_t n = write(in_, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
}

void ChildProcess::CloseInput() {
  if (in_ >= 0) close(in_);
  // Makes a second call and later writes do nothing, and keeps the destructor from closing a
  // number that may be in use again.
  in_ = -1;
}

// Gathers output for about the given time and returns true once the child is reaped. New output
// does not end the wait early, and even 0 seconds gives one round.
bool ChildProcess::Collect(double seconds) {
  if (ended_) return true;
  const auto start = std::chrono::steady_clock::now();
  do {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    // A child may close both streams and live on: then only its end is waited for.
    if (poll(fds, 2, 10) <= 0 && out_ < 0 && err_ < 0) usleep(10000);
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        (i == 0 ? out_ : err_) = -1;
        continue;
      }
      (i == 0 ? result_.out : result_.err).append(buffer, static_cast<size_t>(n));
    }
    if (out_ < 0 && err_ < 0) {
      int status = 0;
      // The continue goes to the loop's time test, so a child that lives on with both streams
      // closed cannot hold this call past its limit.
      if (waitpid(pid_, &status, WNOHANG) != pid_) continue;
      if (WIFEXITED(status)) result_.status = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
      ended_ = true;
      return true;
    }
  } while (Seconds(start) < seconds);
  return false;
}

// Searches standard output only, starting with what has already been collected. *after is the
// position behind the match, to be passed as the next from so that a repeated prompt is not
// matched twice: "ok" found at 10 gives 12. It is left alone when nothing is found.
bool ChildProcess::WaitForOutput(const std::string& text, double timeout_seconds, size_t* after, size_t from) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const size_t at = result_.out.find(text, from);
    if (at != std::string::npos) {
      if (after) *after = at + text.size();
      return true;
    }
    if (Seconds(start) > timeout_seconds || Collect(0.01)) {
      // The last Collect may have brought the text together with the child's end, so look once
      // more before giving up.
      const size_t last = result_.out.find(text, from);
      if (last != std::string::npos && after) *after = last + text.size();
      return last != std::string::npos;
    }
  }
}

bool ChildProcess::WaitForExit(double timeout_seconds) {
  const auto start = std::chrono::steady_clock::now();
  // False leaves the child running, and the call may be repeated.
  while (!Collect(0.05))
    if (Seconds(start) > timeout_seconds) return false;
  return true;
}

bool ChildProcess::WaitUntilCatching(int signal, double timeout_seconds) {
  const auto start = std::chrono::steady_clock::now();
  // Collect also drains the output meanwhile, so the child cannot block on a full pipe before it
  // installs its handler.
  while (!Catches(pid_, signal))
    if (Collect(0.01) || Seconds(start) > timeout_seconds) return false;
  return true;
}

ProcessResult RunCommand(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, double timeout_seconds) {
  ChildProcess child(program, arguments, ".", environment);
  // A program that reads its input would otherwise wait until the timeout.
  child.CloseInput();
  if (!child.WaitForExit(timeout_seconds)) {
    // Copied while the child still runs: the destructor kills it afterwards, so this result has
    // the output so far but not that signal.
    ProcessResult result = child.result();
    result.timed_out = true;
    return result;
  }
  return child.result();
}

// ---- TempDir -------------------------------------------------------------------------------

// The real user too, so that a program started meanwhile runs wholly as that user (a program
// whose real and effective users differ is started as a set-user-id one, which, for one, the leak
// checker of the instrumented build cannot inspect). Root stays the saved user to return to.
AsOrdinaryUser::AsOrdinaryUser() : switched_(geteuid() == 0 && setresuid(65534, 65534, 0) == 0) {}

AsOrdinaryUser::~AsOrdinaryUser() {
  if (switched_ && setresuid(0, 0, 0) != 0) std::abort();  // the tests after it would run unprivileged
}

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's, so the string must be modifiable.
  std::string pattern = (std::filesystem::temp_directory_path() / "kelb-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Follows links, so a dangling link counts as missing.
bool TempDir::Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string TempDir::Read(const std::string& name) const {
  std::ifstream file(File(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void TempDir::Write(const std::string& name, const std::string& contents) const {
  std::ofstream file(File(name), std::ios::binary);
  file << contents;
}

// mkdtemp makes the folder for its owner alone; a program run under AsOrdinaryUser could not enter
// it otherwise.
void TempDir::AllowEveryone() const { std::filesystem::permissions(path_, std::filesystem::perms::all); }

// Maps each path relative to the folder, such as "saved/mac.pra", to a description. For a regular
// file this is five characters of permissions and then the contents, so "0644 abc" is a file
// holding abc. Links are described by their target and not followed.
std::map<std::string, std::string> FolderState(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> state;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    struct stat status;
    if (lstat(entry.path().c_str(), &status) != 0) {
      state[name] = "<gone>";
    } else if (S_ISLNK(status.st_mode)) {
      state[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (S_ISDIR(status.st_mode)) {
      state[name] = "<folder>";
    } else if (!S_ISREG(status.st_mode)) {
      state[name] = "<other>";  // a pipe, say, which a read would wait on
    } else {
      // Four octal digits, a space and the ending zero take 6 of the 8 bytes.
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o ", static_cast<unsigned>(status.st_mode & 07777));
      std::ifstream file(entry.path(), std::ios::binary);
      state[name] = mode + std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
  }
  return state;
}

std::string NewFilePermissions() {
  // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0666 &
  // ~022 = 0644, returned as "0644 " to match FolderState.
  const mode_t mask = umask(0);
  umask(mask);
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o ", static_cast<unsigned>(0666 & ~mask));
  return mode;
}

// ---- SmallFilesystem -----------------------------------------------------------------------

SmallFilesystem::SmallFilesystem(size_t bytes) : path_(dir_.File("fs")) {
  dir_.AllowEveryone();
  // Mounting needs root, and any step that fails leaves without a mount. The new mount namespace
  // outlasts this object, and children started later share it and so see the mount.
  if (geteuid() != 0 || mkdir(path_.c_str(), 0777) != 0 || unshare(CLONE_NEWNS) != 0) return;
  // Private, so that the mount is not passed on to the namespace this one was copied from.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
  // tmpfs rounds the size up to whole pages: 5000 bytes become 8192 where a page is 4096.
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallFilesystem::~SmallFilesystem() {
  // Detaching works even while a file in it is still open. It comes before dir_ is destroyed, so
  // the folder is no longer a mount point when it is removed.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
}

void SmallFilesystem::Fill(const std::string& name) const {
  const int fd = open(File(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot fill " + path_);
  const std::string block(4096, 'f');
  // Ends when a write is refused, which is how a full filesystem shows itself.
  while (write(fd, block.data(), block.size()) > 0) {}
  // The last block may have been taken in part: byte by byte up to the last one.
  while (write(fd, "f", 1) > 0) {}
  close(fd);
}
