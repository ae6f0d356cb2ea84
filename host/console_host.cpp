// The host start and its restore, the fatal-signal handling and the ends of the program.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/signals_held.h"
#include "host/host.h"
#include "host/keyboard_interrupt.h"
#include "host/pc.h"

// The address sanitizer's runtime, before every call that does not return, takes a lock and may
// allocate to find the stack; a signal that came while it held its allocator's lock would wait
// for ever. The fatal path runs uninstrumented instead.
#define KELB_NO_ADDRESS_SANITIZER __attribute__((no_sanitize_address))

std::atomic<uint32_t> ConsoleRestored;
std::atomic<uint32_t> FatalSignalEntered;
std::atomic<uint32_t> FatalExitTaken;
uint32_t SavedVideoMode;

namespace {

void NoHostTick() {}
void NoKeyEvent(uint16_t, uint32_t, uint16_t) {}
void NoRestart() {}
bool NoConfigForFatalEnd(ConfigForFatalEnd&) { return false; }
void NoNormalEnd() {}
int NoDrive(int) { return -1; }

}  // namespace

HostCalls HostOut = {NoHostTick, NoKeyEvent, NoRestart, NoConfigForFatalEnd, NoNormalEnd, NoDrive};

namespace {

std::atomic<uint32_t> g_host_started;
std::atomic<uint32_t> g_host_restored;

struct FatalSignal {
  int number;
  const char* text;
};

// The fatal signals in the order in which they are installed and restored. This host has no
// signal for a missing floating-point unit.
const FatalSignal kFatalSignals[] = {
    {SIGHUP, "SIGHUP  [modem hangup].\nKelb cannot continue and will be terminated."},
    {SIGQUIT, "SIGQUIT [quit() requested].\nKelb cannot continue and will be terminated."},
    {SIGABRT, "SIGABRT [abort() requested].\nKelb cannot continue and will be terminated."},
    {SIGSEGV, "SIGSEGV [general protection fault].\nKelb cannot continue and will be terminated."},
    {SIGPIPE, "SIGPIPE [broken pipe] - restart your system."},
    {SIGTERM, "SIGTERM [termination requested].\nKelb cannot continue and will be terminated."},
    {SIGFPE, "SIGFPE  [FPU fatal exception].\nKelb cannot continue and will be terminated."},
    {SIGUSR1, "Sorry, Kelb cannot continue and will be terminated."},
    {SIGUSR2, "The emulated m68k has encountered an illegal instruction.Kelb cannot continue and will be terminated."},
};

bool IsFatalSignal(int signal) {
  for (const FatalSignal& fatal : kFatalSignals)
    if (fatal.number == signal) return true;
  return false;
}

const char* SignalText(int signal) {
  for (const FatalSignal& fatal : kFatalSignals)
    if (fatal.number == signal) return fatal.text;
  return "Unknown exception.\nKelb cannot continue and will be terminated.";
}

void UnblockSignal(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// ---- What the fatal end may call: system calls only ----------------------------------------

size_t Length(const char* text) {
  size_t length = 0;
  while (text[length]) ++length;
  return length;
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, Length(text)); }

// What the fatal end saves. Two of them, so that the one the fatal end may read is never the
// one being prepared.
ConfigForFatalEnd g_prepared[2];
std::atomic<const ConfigForFatalEnd*> g_config_for_fatal_end{nullptr};

void SayNotSaved(const ConfigForFatalEnd& config, const char* why) {
  WriteText(STDERR_FILENO, "Kelb: ");
  WriteText(STDERR_FILENO, config.name.c_str());
  WriteText(STDERR_FILENO, " could not be saved: ");
  WriteText(STDERR_FILENO, why);
  WriteText(STDERR_FILENO, ".\n");
}

// The configuration file as its name leads to it at the save, and the reason it may not be
// replaced; static, since the signal stack is small.
FoundFile g_config_now;
char g_why_not_now[256];

// By the configuration writer's rules, on the file as the save finds it: the main flow applied
// them when it prepared the text; a file changed since (another renamed over it, say) is judged
// again here.
const char* WhyNotSavedNow(const ConfigForFatalEnd& config, const FoundFile& now) {
  if (now.error != 0) return strerrordesc_np(now.error);
  g_why_not_now[0] = '\0';
  if (now.exists && config.why_not_replaced) config.why_not_replaced(now.path, g_why_not_now, sizeof g_why_not_now);
  return g_why_not_now[0] ? g_why_not_now : WhyNotWritable(now);
}

void SaveConfigAtFatalEnd() {
  const ConfigForFatalEnd* config = g_config_for_fatal_end.load();
  if (!config) return;
  FindFile(config->name.c_str(), g_config_now);
  const bool unchanged = FoundUnchanged(config->target, g_config_now);
  const char* why = unchanged ? config->target.why_not.c_str() : WhyNotSavedNow(*config, g_config_now);
  if (*why) return SayNotSaved(*config, why);
  const FoundFile& target = unchanged ? static_cast<const FoundFile&>(config->target) : g_config_now;
  const int error = ReplaceFileContents(target, config->text.data(), config->text.size());
  if (error != 0) SayNotSaved(*config, ReplacementErrorText(error));
}

// A fault from a stack overflow still finds a stack for its handler.
void UseAlternateSignalStack() {
  static char stack[64 * 1024];
  stack_t alternate = {};
  alternate.ss_sp = stack;
  alternate.ss_size = sizeof stack;
  sigaltstack(&alternate, nullptr);
}

// Not blocked while its own handler runs: the same signal during the fatal end ends the process
// at once, as any other fatal signal does.
struct sigaction FatalSignalAction() {
  struct sigaction action = {};
  action.sa_flags = SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  return action;
}

void SetSignalAction(int signal, void (*handler)(int)) {
  struct sigaction action = FatalSignalAction();
  action.sa_handler = handler;
  sigaction(signal, &action, nullptr);
}

void SetSignalInfoAction(int signal, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action = FatalSignalAction();
  action.sa_sigaction = handler;
  action.sa_flags |= SA_SIGINFO;
  sigaction(signal, &action, nullptr);
}

// A write to a pipe whose reader has gone (a launcher that ended, "| head") raises SIGPIPE in the
// writer, sent by the kernel in the writer's own name: SI_USER with this process's id, which none
// of the program's own raise() calls gives (theirs is SI_TKILL). That write fails with EPIPE
// instead, as a write to a full disk fails: a stream that has gone never ends the program by
// itself. A SIGPIPE that another process sends keeps its meaning.
bool RaisedByOwnWrite(int signal, const siginfo_t* info) {
  return signal == SIGPIPE && info && info->si_code == SI_USER && info->si_pid == getpid();
}

// SIGPIPE's action before the fatal signals are installed and after they are restored.
void BrokenPipeOrDefault(int signal, siginfo_t* info, void*) {
  if (RaisedByOwnWrite(signal, info)) return;
  SetSignalAction(signal, SIG_DFL);
  std::raise(signal);
}

// The signal's default action at once, after the save it interrupted is undone: a fault, which no
// save can hold back, leaves no file cut or beside.
[[noreturn]] KELB_NO_ADDRESS_SANITIZER void EndAtOnce(int signal) {
  RemoveUnfinishedReplacement();
  SetSignalAction(signal, SIG_DFL);
  std::raise(signal);
  UnblockSignal(signal);
  _exit(1);
}

// What every end takes back of the host without calling on the window system: hooks, timers,
// the display mode.
void RestorePcState() {
  RemoveMouseHandler();
  StopActiveHostTimer();
  RemoveKeyboardHandler();
  PcStopInputTimer();
  PcSetVideoMode(static_cast<uint8_t>(SavedVideoMode));
}

}  // namespace

int StartHost() {
  std::atexit(RestoreHostAtExit);
  g_host_started = 1;
  SavedVideoMode = PcGetVideoMode();
  InstallMouseHandler();
  StartIntervalTimer();
  EnterGraphicsMode();
  return 0;
}

void RestoreConsole() {
  LeaveGraphicsMode();
  SetTextScreenLines(25);
  ConsoleRestored = 1;
}

void HostSetUpFailure(const char* message) {
  RestoreConsole();
  std::fputs(message, stderr);
  std::raise(SIGUSR1);
  std::_Exit(1);  // not reached: the signal's handler takes the fatal end
}

void KeepConfigForFatalEnd() {
  const ConfigForFatalEnd* current = g_config_for_fatal_end.load();
  ConfigForFatalEnd& next = current == &g_prepared[0] ? g_prepared[1] : g_prepared[0];
  if (HostOut.prepare_fatal_end_config(next)) g_config_for_fatal_end.store(&next);
}

namespace {

KELB_NO_ADDRESS_SANITIZER void FatalSignalEntry(int signal, siginfo_t* info, void*) {
  if (RaisedByOwnWrite(signal, info)) return;  // during the fatal end's own messages too
  ExceptionHandler(signal);
}

}  // namespace

void InstallExceptionHandler() {
  UseAlternateSignalStack();
  for (const FatalSignal& fatal : kFatalSignals) SetSignalInfoAction(fatal.number, FatalSignalEntry);
  // The other faults take no fatal end, but they undo a save that they interrupt.
  for (int fault : kFaultSignals)
    if (!IsFatalSignal(fault)) SetSignalAction(fault, EndAtOnce);
  // Under a file-size limit a write past it then fails and is reported as any refused write is,
  // instead of ending the program on the spot, without a word and without its files saved.
  std::signal(SIGXFSZ, SIG_IGN);
  std::fputs("Kelb: ExceptionHandler() - engaged.\n", stderr);
  KeepConfigForFatalEnd();
}

KELB_NO_ADDRESS_SANITIZER void ExceptionHandler(int signal) {
  // A fatal signal during the fatal end ends the program at once.
  if (FatalSignalEntered.exchange(1)) EndAtOnce(signal);
  FatalExit(SignalText(signal));
}

// Runs in a signal handler, at any point of the program: only system calls and lock-free words.
KELB_NO_ADDRESS_SANITIZER void FatalExit(const char* text) {
  if (!ConsoleRestored) {
    LeaveGraphicsMode();
    SetTextScreenLines(25);
  }
  WriteText(STDERR_FILENO, "Kelb: Fatal Exception: ");
  WriteText(STDERR_FILENO, text);
  WriteText(STDERR_FILENO, "\n");
  RemoveMouseHandler();
  StopActiveHostTimer();
  PcStopInputTimer();  // before its signal's default action could end the process
  RemoveUnfinishedReplacement();  // of a save that a fault cut short
  SaveConfigAtFatalEnd();
  // Only now: a fault during the save still finds the handler that undoes it.
  RestoreDefaultSignals();
  FatalExitTaken = 1;
  _exit(1);
}

// SIGPIPE keeps the action it had before the fatal signals were installed, so that the last
// messages of either end and the exit's flush of the output cannot end the program.
void RestoreDefaultSignals() {
  for (const FatalSignal& fatal : kFatalSignals) {
    if (fatal.number == SIGPIPE) InstallBrokenPipeHandler();
    else SetSignalAction(fatal.number, SIG_DFL);
  }
}

void InstallBrokenPipeHandler() { SetSignalInfoAction(SIGPIPE, BrokenPipeOrDefault); }

// The host restore of the normal end, on the main flow: the window closes with it.
void RestoreHost() {
  if (!g_host_started || g_host_restored.exchange(1)) return;
  RestorePcState();
  PcDisplayClose();
}

// Registered by StartHost, so that any other exit after the host has started (the normal end
// has restored it already) still takes the hooks and timers back. It calls no exit and nothing
// of the window system, whose own failure may be what is exiting.
void RestoreHostAtExit() {
  if (FatalExitTaken || !g_host_started || g_host_restored.exchange(1)) return;
  RestorePcState();
}

void HostIdle() {
  const timespec pause = {0, 1000000};
  nanosleep(&pause, nullptr);
}

bool HostWaitForConsoleInput() { return PcWaitForConsoleInput(); }

bool HostHasWindow() { return PcDisplayAvailable(); }
