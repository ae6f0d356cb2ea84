// Runs a program as a child process, for the tests of whole-program behaviour.
#pragma once

#include <csignal>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
  std::string out;   // standard output
  std::string err;   // standard error
  int status = -1;   // exit status, or -1 when the child did not exit normally
  int signal = 0;    // the signal that ended the child, 0 when it exited
  bool timed_out = false;
};

// Runs program with the arguments in the folder cwd, feeding input on standard input, without a
// display (the program opens no window). A child still running after timeout_seconds is sent
// send_signal (then killed) and marked timed out; signal_after_seconds > 0 sends send_signal at
// that time instead, as a user at the console would.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& cwd, const std::string& input = "", double timeout_seconds = 20,
                         double signal_after_seconds = 0, int send_signal = 0);

// Runs the program as RunProcess does and signals it once it is about to run the guest: once it
// catches the interrupt signal (the monitor's break handler, installed just before the first
// run). The interrupt signal is sent again every 100 ms while the child lives, since one that
// comes before the run starts is absorbed by it; any other signal is sent once.
ProcessResult RunProcessSignalledWhenRunning(const std::string& program, const std::vector<std::string>& arguments,
                                             const std::string& cwd, int send_signal, double timeout_seconds = 20);

// How a child's standard streams (0, 1, 2) differ from the pipes that the test writes and reads.
// What the child would write to a stream that is not the test's pipe is not collected.
struct ChildStreams {
  std::vector<int> closed = {};   // closed, as a launcher may start the program
  std::vector<int> widowed = {};  // a pipe whose reader has gone (a launcher that ended, "| head")
  // Streams opened on a file (/dev/zero, /dev/full): standard input for reading, the others for
  // writing.
  std::vector<std::pair<int, std::string>> files = {};
};

// A child process that a test talks to while it runs: its standard input is written when the
// test says, and what it prints is collected as it comes. Each wait polls the child's output
// with a time limit. The child is killed when the object goes away.
class ChildProcess {
 public:
  // environment: NAME=value entries put into the child's environment, or NAME= to remove one.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& cwd,
               const std::vector<std::string>& environment = {}, const ChildStreams& streams = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }
  void Write(const std::string& text);
  void CloseInput();
  // Waits until standard output holds the text at or after the position (false on time-out or
  // when the child ended first); gives the position just after it.
  bool WaitForOutput(const std::string& text, double timeout_seconds, size_t* after = nullptr, size_t from = 0);
  // Waits until the child has ended; false on time-out.
  bool WaitForExit(double timeout_seconds);
  // Waits until the child has a handler of its own for the signal; false on time-out or when the
  // child ended first.
  bool WaitUntilCatching(int signal, double timeout_seconds);
  // Waits until the child is about to run the guest: until it catches the interrupt signal (the
  // monitor's break handler, installed just before the first run).
  bool WaitUntilRunning(double timeout_seconds) { return WaitUntilCatching(SIGINT, timeout_seconds); }
  const std::string& out() const { return result_.out; }
  const std::string& err() const { return result_.err; }
  // Complete once the child has ended.
  const ProcessResult& result() const { return result_; }

 private:
  // Collects what the child printed for at most the time; true when it has ended.
  bool Collect(double seconds);

  int pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  bool ended_ = false;
  ProcessResult result_;
};

// Runs a command to its end with the environment entries, as ChildProcess takes them, and no
// input.
ProcessResult RunCommand(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, double timeout_seconds = 20);

// While it lives, file accesses are checked as for an ordinary user (uid 65534), also when the
// tests run as root, who may read and write any file; the programs started meanwhile run as that
// user. The files it is to reach must let others
// in (a TempDir's own folder is private to its owner: AllowEveryone opens it).
class AsOrdinaryUser {
 public:
  AsOrdinaryUser();
  ~AsOrdinaryUser();
  AsOrdinaryUser(const AsOrdinaryUser&) = delete;
  AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

 private:
  bool switched_;
};

// A fresh, empty folder under the system's temporary folder, removed with its contents when the
// object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  bool Exists(const std::string& name) const;
  std::string Read(const std::string& name) const;
  void Write(const std::string& name, const std::string& contents) const;
  // Lets every user into the folder (for tests that run as an ordinary user).
  void AllowEveryone() const;

 private:
  std::string path_;
};

// Everything in a folder and below it, by path within it: a link as "-> " and what it points at,
// a folder as "<folder>", a regular file as its permission bits in octal, a blank and its
// contents, and anything else as "<other>".
// Read as the user running the tests, so that root sees what every permission hides.
std::map<std::string, std::string> FolderState(const std::string& folder);
// A new file's permission bits as FolderState shows them: what the file-creation mask leaves of
// 0666, and a blank.
std::string NewFilePermissions();

// A small filesystem of its own, a tmpfs of the size given, mounted on a new folder in a mount
// namespace that this process takes for itself, so that the mount goes with the process and no
// one else sees it; the programs started meanwhile see it too. Only root can make one, and only
// where namespaces may be made: mounted() says whether it was.
class SmallFilesystem {
 public:
  explicit SmallFilesystem(size_t bytes);
  ~SmallFilesystem();
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;

  bool mounted() const { return mounted_; }
  // The folder it is mounted on, which every user may write.
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Takes what space is left with a file of the name, so that the next block written fails.
  void Fill(const std::string& name) const;

 private:
  TempDir dir_;
  std::string path_;
  bool mounted_ = false;
};
