/*
 * Drives the time base and the VIA by counting instructions and host ticks, and collects what they
 * do in the bench's lists. The constructor swaps in tables of fake functions and starts both
 * devices; the destructor puts the saved globals back. Each step forward is followed by a check of
 * the PC, which is how an entered interrupt is noticed.
 */
#include "time_base_bench.h"

#include "base/configuration.h"
#include "cpu/instruction_clock.h"
#include "host/host.h"
#include "host/recorded_work.h"
#include "machine/via_wiring.h"

namespace {

// The fakes are plain functions without a context argument, so they find the bench here; only one
// bench may exist at a time.
TimeBaseBench* g_bench = nullptr;

void Note(const char* name) {
  if (g_bench) g_bench->calls.push_back(name);
}

void FakeStopIntervalTimer() { Note("StopIntervalTimer"); }
int FakeInstallTimerInterrupt() {
  Note("InstallTimerInterrupt");
  return 1;
}
void FakeMouseSetGuestPosition() { Note("MouseSetGuestPosition"); }
void FakeCopyScreenToVga(const uint8_t* screen) {
  Note("CopyScreenToVga");
  if (g_bench) g_bench->screens_shown.push_back(screen);
}
void FakePostDiskInsertEvents() { Note("PostDiskInsertEvents"); }
void FakeRtcTickSecond() { Note("RtcTickSecond"); }
void PassOnInterruptSource(uint32_t source) {
  Note(source == 5 ? "ViaInterruptSource(5)" : source == 6 ? "ViaInterruptSource(6)" : "ViaInterruptSource(?)");
  ViaInterruptSource(source);
}

uint8_t FakeKeyboardAnswer() { return g_bench ? g_bench->keyboard_answer : 0; }
void FakeKeyboardCommand(uint8_t byte) {
  if (g_bench) g_bench->keyboard_commands.push_back(byte);
}

}  // namespace

TimeBaseBench::TimeBaseBench()
    : saved_skip_memory_test_(Config.SkipMemoryTest), saved_tick_count_(TickCount),
      saved_instructions_per_tick_(InstructionsPerTick), saved_calls_(TimeBaseOut) {
  g_bench = this;
  TimeBaseOut = {FakeStopIntervalTimer,    FakeInstallTimerInterrupt, FakeMouseSetGuestPosition,
                 FakeCopyScreenToVga,      PassOnInterruptSource,     FakePostDiskInsertEvents,
                 FakeRtcTickSecond};
  RestoreViaWiring();
  ViaKeyboard = {FakeKeyboardAnswer, FakeKeyboardCommand};
  Config.SkipMemoryTest = 0;
  HostMouseButtons = 0;
  PendingHostTicks = 0;
  m68k_cpu.special_flags = 0;
  ViaInit();
  TimeBaseInit();
  bench_.SetPC(kCode);
  // Supervisor mode with an interrupt mask of 0, so that level 1, vector 25, can enter.
  bench_.SetSR(0x2000);
  counted_at_start_ = m68k_instructions_counted();
}

TimeBaseBench::~TimeBaseBench() {
  TimeBaseReset();  // back to calibrating, so that nothing ticks after the test
  ViaInit();
  RestoreViaWiring();
  // Restored only after the resets above, so any call they make still reaches the fakes.
  TimeBaseOut = saved_calls_;
  Config.SkipMemoryTest = saved_skip_memory_test_;
  TickCount = saved_tick_count_;
  InstructionsPerTick = saved_instructions_per_tick_;
  HostMouseButtons = 0;
  m68k_cpu.special_flags = 0;
  g_bench = nullptr;
}

uint64_t TimeBaseBench::Counted() const { return m68k_instructions_counted() - counted_at_start_; }

// Resetting A7 drops the exception frame in place of an RTE, so repeated interrupts don't creep
// down the stack. SR isn't restored here.
void TimeBaseBench::NoteInterrupt() {
  if (bench_.PC() != kInterruptStop) return;
  entries.push_back(Counted());
  bench_.SetPC(kCode);
  bench_.A(7) = CpuBench::kSupervisorStack;
}

void TimeBaseBench::Instructions(uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    InstructionTick();
    NoteInterrupt();
  }
}

void TimeBaseBench::LongRun(uint64_t count) {
  for (uint64_t left = count; left > 0;) {
    // One call may count fewer than asked, so the remainder is asked for again; a result of 0
    // would loop forever.
    left -= m68k_count_unexecuted_instructions(left);
    NoteInterrupt();
  }
}

void TimeBaseBench::HostTicks(int count) {
  for (int i = 0; i < count; ++i) {
    HostTimerTick();
    NoteInterrupt();
  }
}

void TimeBaseBench::Calibrate(uint64_t instructions_before, int groups) {
  Instructions(instructions_before);
  // The default of 3 groups gives 27 host ticks with no instruction counted between them.
  HostTicks(9 * groups);
  Instructions(1);
}
