// The host timers. While the time base calibrates, the interval timer delivers the host ticks
// (base/host_tick.h); once calibration has ended, a 60 Hz timer takes the place of the
// reprogrammed PC timer and only keeps a private count of the time of day. Both are monotonic
// POSIX timers on one signal, and only one runs at a time, as TimeBaseCalibrated says. Their
// handlers write only their own words.
#include <signal.h>
#include <time.h>

#include <csignal>
#include <cstdio>
#include <ctime>

#include "base/host_tick.h"
#include "host/host.h"
#include "host/recorded_work.h"

std::atomic<uint32_t> TimeBaseCalibrated;
std::atomic<uint32_t> PitAccumulator;
std::atomic<uint32_t> PrivateBiosTicks;
uint32_t BiosTickCount;

namespace {

constexpr int kTimerSignal = SIGALRM;
constexpr uint32_t kPitDivisor = 0x4DAE;  // 19886 input clocks of the PC timer: 60.0 Hz
constexpr uint64_t kPitInputHz = 1'193'182;
constexpr long kPitPeriodNanoseconds = static_cast<long>(kPitDivisor * 1'000'000'000ull / kPitInputHz);
constexpr uint32_t kBiosTickClocks = 0x10000;  // a BIOS tick stands for 65536 input clocks

struct HostTimer {
  timer_t id;
  bool running;
  struct sigaction previous;  // the signal's action before the handler was put in
};

HostTimer g_interval_timer;
HostTimer g_pit_timer;

bool CreateTimer(HostTimer& timer) {
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = kTimerSignal;
  return timer_create(CLOCK_MONOTONIC, &event, &timer.id) == 0;
}

// SA_RESTART: the monitor's reads of standard input go on across the ticks.
bool InstallHandler(HostTimer& timer, void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(kTimerSignal, &action, &timer.previous) == 0;
}

bool Arm(HostTimer& timer, long period_nanoseconds) {
  itimerspec period{};
  period.it_interval.tv_nsec = period.it_value.tv_nsec = period_nanoseconds;
  return timer_settime(timer.id, 0, &period, nullptr) == 0;
}

// The timer is gone before the signal's action is put back, and a signal of it still pending is
// discarded on the way (an ignored signal is not kept), so that it cannot end the program.
void Remove(HostTimer& timer) {
  if (!timer.running) return;
  timer_delete(timer.id);
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(kTimerSignal, &ignore, nullptr);
  sigaction(kTimerSignal, &timer.previous, nullptr);
  timer.running = false;
}

// The time of day in BIOS ticks since midnight, as the PC keeps it, from the host's local time.
uint32_t HostTimeOfDayTicks() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return 0;
  const uint64_t seconds = uint64_t(local.tm_hour) * 3600 + uint64_t(local.tm_min) * 60 + uint64_t(local.tm_sec);
  return static_cast<uint32_t>(seconds * kPitInputHz / kBiosTickClocks);
}

}  // namespace

void TimerSignalHandler(int) { RecordHostTick(); }

int StartIntervalTimer() {
  Remove(g_interval_timer);  // a new calibration starts from a fresh period
  if (!CreateTimer(g_interval_timer)) HostSetUpFailure("Kelb: Can't create the interval timer.\n");
  if (!InstallHandler(g_interval_timer, TimerSignalHandler)) {
    timer_delete(g_interval_timer.id);
    HostSetUpFailure("Kelb: Can't install the interval timer's handler.\n");
  }
  g_interval_timer.running = true;
  if (!Arm(g_interval_timer, static_cast<long>(kHostTickNanoseconds))) {
    Remove(g_interval_timer);
    HostSetUpFailure("Kelb: Can't start the interval timer.\n");
  }
  return 1;
}

void StopIntervalTimer() {
  Remove(g_interval_timer);
  PendingHostTicks = 0;
}

void TimerInterrupt(int) {
  const uint32_t accumulated = PitAccumulator.load(std::memory_order_relaxed) + kPitDivisor;
  if (accumulated > 0xFFFF) {
    PrivateBiosTicks.fetch_add(1, std::memory_order_relaxed);
    PitAccumulator.store(accumulated - kBiosTickClocks, std::memory_order_relaxed);
  } else {
    PitAccumulator.store(accumulated, std::memory_order_relaxed);
  }
}

int InstallTimerInterrupt() {
  RemoveTimerInterrupt();
  PitAccumulator = 0;
  if (!CreateTimer(g_pit_timer)) HostSetUpFailure("Can't allocate timer iret_wrapper.\n");
  BiosTickCount = HostTimeOfDayTicks();
  PrivateBiosTicks = BiosTickCount;
  if (!InstallHandler(g_pit_timer, TimerInterrupt)) {
    timer_delete(g_pit_timer.id);
    HostSetUpFailure("Can't set protected mode interrupt vector.\n");
  }
  g_pit_timer.running = true;
  if (!Arm(g_pit_timer, kPitPeriodNanoseconds)) {
    Remove(g_pit_timer);
    HostSetUpFailure("Can't set protected mode interrupt vector.\n");
  }
  return 1;
}

void RemoveTimerInterrupt() {
  if (!g_pit_timer.running) return;
  Remove(g_pit_timer);
  BiosTickCount = PrivateBiosTicks.load(std::memory_order_relaxed);
}

void StopActiveHostTimer() {
  if (TimeBaseCalibrated.load() == 1)
    RemoveTimerInterrupt();
  else
    StopIntervalTimer();
}

void DiscardHeldHostTicks() { PendingHostTicks = 0; }

// The host's entry in the device reset list, just before the time base's reset, which starts a
// new calibration: the interval timer runs again if the 60 Hz timer had taken over.
void ResetHost() {
  if (TimeBaseCalibrated.load() != 1) return;
  RemoveTimerInterrupt();
  StartIntervalTimer();
}

void RecalibrateAndRestart() {
  if (TimeBaseCalibrated.load() == 1) {
    RemoveTimerInterrupt();
    TimeBaseCalibrated = 0;
    StartIntervalTimer();
  } else {
    StopIntervalTimer();
    StartIntervalTimer();
  }
  HostOut.restart_machine();
}
