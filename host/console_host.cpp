// The host layer in its console form: the emulator runs in a terminal with no window, keyboard
// or mouse of its own. The display switches only keep their flag; the host timers
// (host/timers.cpp), the fatal-signal handling and the ends of the program are complete.
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "host/host.h"

std::atomic<uint32_t> ConsoleRestored;
std::atomic<uint32_t> FatalSignalEntered;
std::atomic<uint32_t> FatalExitTaken;
std::atomic<uint32_t> GraphicsModeActive;
void (*FatalEndWriteConfig)() = [] {};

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

}  // namespace

int StartHost() {
  std::atexit(RestoreHostAtExit);
  g_host_started = 1;
  StartIntervalTimer();
  return EnterGraphicsMode() ? 0 : 1;
}

int EnterGraphicsMode() {
  GraphicsModeActive = 1;
  return 1;
}

void LeaveGraphicsMode() {
  if (!GraphicsModeActive) return;
  GraphicsModeActive = 0;
}

void SetTextScreenLines(int) {}

uint8_t ScreenPage = 1;
uint8_t ScreenGetPageLine() { return 0; }
void ScreenSetPageLine(uint8_t value) { ScreenPage = value; }
uint8_t ScreenGetHorizontalBlankLine() { return 0; }
void ScreenSetHorizontalBlankLine(uint8_t) {}
void CopyScreenToVga() {}

void RestoreConsole() {
  LeaveGraphicsMode();
  SetTextScreenLines(25);
  ConsoleRestored = 1;
}

void InstallExceptionHandler() {
  for (const FatalSignal& fatal : kFatalSignals) std::signal(fatal.number, ExceptionHandler);
  std::fputs("Kelb: ExceptionHandler() - engaged.\n", stderr);
}

void ExceptionHandler(int signal) {
  if (FatalSignalEntered.exchange(1)) {
    // A fatal signal during the fatal end: the default action, at once. A handler runs with its
    // own signal blocked, so the raised signal must be let through.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    UnblockSignal(signal);
    std::_Exit(1);
  }
  FatalExit(SignalText(signal));
}

void FatalExit(const char* text) {
  if (!ConsoleRestored) {
    LeaveGraphicsMode();
    SetTextScreenLines(25);
  }
  std::fprintf(stderr, "Kelb: Fatal Exception: %s\n", text);
  StopActiveHostTimer();
  RestoreDefaultSignals();
  FatalEndWriteConfig();
  FatalExitTaken = 1;
  std::fflush(nullptr);
  std::_Exit(1);
}

void RestoreDefaultSignals() {
  for (const FatalSignal& fatal : kFatalSignals) std::signal(fatal.number, SIG_DFL);
}

void RestoreHost() {
  if (!g_host_started || g_host_restored.exchange(1)) return;
  StopActiveHostTimer();
  LeaveGraphicsMode();
}

// Registered by StartHost: whatever exit ends the program after the host has started leaves
// the host as the program found it. The normal end has already done this before its exit.
void RestoreHostAtExit() {
  if (FatalExitTaken) return;
  RestoreHost();
}

void HostIdle() {
  const timespec pause = {0, 1000000};
  nanosleep(&pause, nullptr);
}
