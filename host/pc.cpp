// The PC's video BIOS and memory, keyboard controller, mouse driver and console, as the host
// layer calls on them. The window that shows video memory and feeds the keyboard and the mouse
// is display.cpp; what is here runs without it.
#include "host/pc.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/recorded_work.h"

uint8_t PcVideoMemory[kPcVideoMemorySize];
bool PcMouseDriverPresent = true;

namespace {

std::atomic<uint8_t> g_video_mode{kPcTextMode};

std::atomic<PcInterruptHandler> g_keyboard_vector{nullptr};
std::atomic<uint8_t> g_keyboard_port{0};

std::atomic<uint16_t> g_mouse_mask{0};
std::atomic<PcMouseRoutine> g_mouse_routine{nullptr};

// The window's events are taken some 60 times a second; the timer's signal only records that
// they are due. A real-time signal of its own, so that it meets none of the program's others.
constexpr long kInputPeriodNanoseconds = 16'000'000;
int InputTimerSignal() { return SIGRTMIN + 4; }
timer_t g_input_timer;
std::atomic<bool> g_input_timer_running{false};

void InputTimerSignalHandler(int) { RecordHostInputPoll(); }

}  // namespace

// ---- Video ---------------------------------------------------------------------------------

uint8_t PcGetVideoMode() { return g_video_mode.load(std::memory_order_relaxed); }

void PcSetVideoMode(uint8_t mode) {
  g_video_mode.store(mode, std::memory_order_relaxed);
  if (mode != kPcGraphicsMode) return;
  std::memset(PcVideoMemory, 0, sizeof PcVideoMemory);
  PcDisplayOpen();
  PcVideoMemoryWritten();
}

// ---- Keyboard ------------------------------------------------------------------------------

PcInterruptHandler PcGetKeyboardVector() { return g_keyboard_vector.load(); }
void PcSetKeyboardVector(PcInterruptHandler handler) { g_keyboard_vector.store(handler); }
uint8_t PcReadKeyboardPort() { return g_keyboard_port.load(std::memory_order_relaxed); }
void PcEndOfInterrupt() {}

void PcKeyboardSend(uint8_t byte) {
  g_keyboard_port.store(byte, std::memory_order_relaxed);
  if (const PcInterruptHandler handler = g_keyboard_vector.load()) handler();
}

// ---- Mouse ---------------------------------------------------------------------------------

bool PcMouseReset() {
  if (!PcMouseDriverPresent) return false;
  g_mouse_mask = 0;
  g_mouse_routine = nullptr;
  return true;
}

void PcMouseSetEventRoutine(uint16_t mask, PcMouseRoutine routine) {
  g_mouse_mask.store(0);
  g_mouse_routine.store(mask ? routine : nullptr);
  g_mouse_mask.store(mask);
}

void PcMouseReport(uint16_t causes, uint16_t buttons, uint16_t x, uint16_t y) {
  const uint16_t wanted = causes & g_mouse_mask.load();
  const PcMouseRoutine routine = g_mouse_routine.load();
  if (wanted && routine) routine({wanted, buttons, x, y});
}

// ---- Input timer ---------------------------------------------------------------------------

void PcStartInputTimer() {
  if (g_input_timer_running) return;
  struct sigaction action = {};
  action.sa_handler = InputTimerSignalHandler;
  action.sa_flags = SA_RESTART;  // a read of the console goes on through it
  sigemptyset(&action.sa_mask);
  sigaction(InputTimerSignal(), &action, nullptr);
  sigevent event = {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = InputTimerSignal();
  if (timer_create(CLOCK_MONOTONIC, &event, &g_input_timer) != 0) return;
  const itimerspec period = {{0, kInputPeriodNanoseconds}, {0, kInputPeriodNanoseconds}};
  timer_settime(g_input_timer, 0, &period, nullptr);
  g_input_timer_running = true;
}

// Stopped, not deleted, so that this is safe in a signal handler; the handler stays, so that a
// signal already on its way does no harm.
void PcStopInputTimer() {
  if (!g_input_timer_running.exchange(false)) return;
  const itimerspec stop = {};
  timer_settime(g_input_timer, 0, &stop, nullptr);
}

// ---- Console -------------------------------------------------------------------------------

namespace {

// Whether the standard library already holds input that it read from the console earlier.
bool ConsoleInputBuffered() {
#if defined(__GLIBC__)
  return stdin->_IO_read_ptr < stdin->_IO_read_end;
#else
  return true;  // unknown: the read is not put off
#endif
}

}  // namespace

// The window's events are taken before each look at the console, also when input is always
// there (a line without end), so that a close is never put off by input.
bool PcWaitForConsoleInput() {
  if (!PcDisplayAvailable()) return true;
  constexpr int kPollMilliseconds = 20;
  for (;;) {
    PcDisplayPoll();
    if (PcDisplayCloseRequested()) return false;
    if (ConsoleInputBuffered()) return true;
    pollfd console = {0, POLLIN, 0};
    const int ready = poll(&console, 1, kPollMilliseconds);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
  }
}
