// The time base. Before every instruction, in this order: the instruction is counted, the mouse
// hold applies, every fourth instruction the VIA steps, calibration ends once three groups of
// nine host ticks have come, and once calibrated a tick comes every InstructionsPerTick
// instructions. The processor's instruction clock runs the time base's event only at the
// instructions where one of these is seen; the counters are kept as instruction counts at which
// they were last 0, so that nothing needs to run at the others.
#include "machine/time_base.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "base/configuration.h"
#include "base/host_tick.h"
#include "cpu/instruction_clock.h"
#include "host/host.h"
#include "machine/screen.h"
#include "machine/via.h"

uint32_t InstructionsPerTick;
int32_t TickCount;
int32_t CalibrationGroups;
int32_t TickInGroup;

namespace {

constexpr uint32_t kInstructionsPerViaStep = 4;
constexpr int32_t kTicksPerGroup = 9;
constexpr int32_t kGroupsToCalibrate = 3;  // calibration ends once more than 2 groups are done
constexpr ViaSource kVerticalBlanking = kViaCa1;
constexpr ViaSource kOneSecond = kViaCa2;

// Counts as m68k_instructions_counted gives them.
uint64_t g_reset_at;         // the last reset: the VIA step counter was 0 there
uint64_t g_steps_at_reset;   // VIA steps counted before it
uint64_t g_tick_counted_at;  // InstructionsSinceTick was last 0 there

// The mouse hold: whether the tick count changed since it was last applied, and the value it
// wrote then (kNoHold when it wrote nothing).
constexpr int kNoHold = -1;
bool g_hold_due;
int g_hold_value = kNoHold;

// The STOP wait's host time, carried from pass to pass.
std::chrono::steady_clock::time_point g_wait_last_pass;
uint64_t g_wait_remainder;

uint64_t Now() { return m68k_instructions_counted(); }

bool HoldApplies() { return Config.SkipMemoryTest != 0; }

// The button down for ticks 0 to 29, up for ticks 31 to 34, left alone at 30 and from 35 on.
int HoldValueFor(int32_t ticks) {
  if (ticks <= 29) return 1;
  if (ticks >= 31 && ticks <= 34) return 0;
  return kNoHold;
}

// The tick count changed since the hold was applied, and what the hold writes changes with it.
bool HoldChangeDue() {
  return g_hold_due && (g_hold_value != kNoHold || (HoldApplies() && HoldValueFor(TickCount) != kNoHold));
}

void ApplyMouseButtonHold() {
  g_hold_due = false;
  g_hold_value = HoldApplies() ? HoldValueFor(TickCount) : kNoHold;
  if (g_hold_value != kNoHold) HostMouseButtons = static_cast<uint32_t>(g_hold_value);
}

// The tick work shared by both kinds of tick; true on the ninth tick of a group.
bool TickWork() {
  TimeBaseOut.mouse_set_guest_position();
  TimeBaseOut.copy_screen_to_vga(ShownScreen());
  ++TickInGroup;
  ++TickCount;
  g_hold_due = true;
  TimeBaseOut.interrupt_source(kVerticalBlanking);
  if (TickInGroup != kTicksPerGroup) return false;
  TickInGroup = 0;
  TimeBaseOut.post_disk_insert_events();
  TimeBaseOut.rtc_tick_second();
  TimeBaseOut.interrupt_source(kOneSecond);
  return true;
}

bool CalibrationDue() { return TimeBaseCalibrated.load(std::memory_order_relaxed) == 0 && CalibrationGroups >= kGroupsToCalibrate; }

// The instructions per tick that the calibration's count gives: at least 1, and for a host that
// fast, at most the largest the word holds, never a figure wrapped round to a small one.
uint32_t CalibratedInstructionsPerTick(uint64_t counted, int32_t groups) {
  const uint64_t per_tick = counted / (uint64_t{kTicksPerGroup} * static_cast<uint32_t>(groups));
  return static_cast<uint32_t>(std::clamp<uint64_t>(per_tick, 1, std::numeric_limits<uint32_t>::max()));
}

void EndCalibration() {
  InstructionsPerTick = CalibratedInstructionsPerTick(InstructionsSinceTick(), CalibrationGroups);
  TimeBaseOut.stop_interval_timer();
  TimeBaseOut.install_timer_interrupt();
  TimeBaseCalibrated = 1;
}

bool Calibrated() { return TimeBaseCalibrated.load(std::memory_order_relaxed) == 1; }

// The distance from the current instruction to the next one at which the event must run.
uint64_t DistanceToNextEvent() {
  const uint64_t now = Now();
  uint64_t distance = std::numeric_limits<int32_t>::max();
  if (CalibrationDue() || HoldChangeDue()) return 1;
  if (Calibrated()) distance = std::min<uint64_t>(distance, InstructionsPerTick - InstructionsSinceTick() % InstructionsPerTick);
  const uint64_t step = ViaNextEventStep();
  if (step != kViaNoEvent) {
    const uint64_t at = g_reset_at + kInstructionsPerViaStep * (step - g_steps_at_reset);
    distance = std::min(distance, at - now);
  }
  return distance;
}

// The instruction clock's event: the time base's work for the instruction about to run.
void TimeBaseEvent() {
  const uint64_t now = Now();
  if (g_hold_due || g_hold_value != kNoHold) ApplyMouseButtonHold();  // before the VIA's step
  if (now != g_reset_at && (now - g_reset_at) % kInstructionsPerViaStep == 0) ViaStep();
  if (CalibrationDue()) EndCalibration();
  if (Calibrated() && InstructionsSinceTick() % InstructionsPerTick == 0) {
    g_tick_counted_at = now;
    TickWork();
  }
  TimeBaseScheduleChanged();
}

void NoTickWork() {}
int NoTimerInterrupt() { return 1; }
void NoScreenCopy(const uint8_t*) {}
void NoInterruptSource(uint32_t) {}

}  // namespace

TimeBaseCalls TimeBaseOut = {NoTickWork, NoTimerInterrupt, NoTickWork, NoScreenCopy, NoInterruptSource, NoTickWork,
                             NoTickWork};

uint64_t InstructionsSinceTick() { return Now() - g_tick_counted_at; }

uint64_t TimeBaseViaSteps() { return g_steps_at_reset + (Now() - g_reset_at) / kInstructionsPerViaStep; }

void TimeBaseScheduleChanged() {
  m68k_set_instruction_countdown(static_cast<int32_t>(std::min<uint64_t>(DistanceToNextEvent(), std::numeric_limits<int32_t>::max())));
}

// TickCount and InstructionsPerTick are kept: a reset starts a new calibration, nothing more.
int TimeBaseInit() {
  m68k_instruction_clock.event = TimeBaseEvent;
  ViaCatchUp();  // the steps due at the old step phase
  g_steps_at_reset = TimeBaseViaSteps();
  g_reset_at = g_tick_counted_at = Now();
  CalibrationGroups = 0;
  TickInGroup = 0;
  TimeBaseCalibrated = 0;
  g_hold_due = true;
  TimeBaseScheduleChanged();
  return 0;
}

void TimeBaseReset() { TimeBaseInit(); }

void HostTimerTick() {
  if (TickWork()) ++CalibrationGroups;
  TimeBaseScheduleChanged();
}

void ReapplyMouseButtonHold() {
  if (g_hold_value != kNoHold) HostMouseButtons = static_cast<uint32_t>(g_hold_value);
}

uint64_t TimeBaseStoppedTime(int first_pass) {
  const auto now = std::chrono::steady_clock::now();
  const auto since = now - g_wait_last_pass;
  g_wait_last_pass = now;
  if (first_pass || !Calibrated()) {
    g_wait_remainder = 0;
    return 0;
  }
  // A pass that took long (the host suspended the program) counts at most a second.
  const uint64_t nanoseconds = static_cast<uint64_t>(
      std::clamp<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count(), 0, 1'000'000'000));
  const uint64_t scaled = nanoseconds * InstructionsPerTick + g_wait_remainder;
  g_wait_remainder = scaled % kHostTickNanoseconds;
  return scaled / kHostTickNanoseconds;
}
