// The host timers: the interval timer's host ticks for the calibration, the 60 Hz timer that
// keeps the time of day once it has ended, and the switches between them at a restart, at a
// device reset and at the ends of the program.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <functional>

#include "cpu/m68k.h"
#include "host/host.h"
#include "host/recorded_work.h"
#include "machine/time_base.h"
#include "memory_fixture.h"
#include "time_base_bench.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the condition, woken by every signal that arrives; false when it has not come true
// within the time.
bool WaitFor(const std::function<bool()>& done, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    const timespec wait = {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    ppoll(nullptr, 0, &wait, nullptr);
  }
  return true;
}

void (*AlarmAction())(int) {
  struct sigaction current{};
  sigaction(SIGALRM, nullptr, &current);
  return current.sa_handler;
}

class HostTimersTest : public testing::Test {
 protected:
  HostTimersTest() { PendingHostTicks = 0; }
  ~HostTimersTest() override {
    StopIntervalTimer();
    RemoveTimerInterrupt();
    TimeBaseCalibrated = 0;
    m68k_cpu.special_flags = 0;
  }
};

TEST_F(HostTimersTest, IntervalTimerRecordsAHostTickEveryTwoSystemTimerPeriods) {
  const auto start = Clock::now();
  StartIntervalTimer();
  EXPECT_EQ(AlarmAction(), TimerSignalHandler);
  ASSERT_TRUE(WaitFor([] { return PendingHostTicks.load() >= 3; }, 10));
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_GE(elapsed, 3 * 0.10985 - 0.002);
  EXPECT_NE(m68k_special_flags() & m68k_sf_host_work, 0u);  // marked for the execution loop
}

TEST_F(HostTimersTest, StoppingTheIntervalTimerDropsItsTicksAndPutsTheSignalBack) {
  const auto before = AlarmAction();
  StartIntervalTimer();
  ASSERT_TRUE(WaitFor([] { return PendingHostTicks.load() >= 1; }, 10));
  StopIntervalTimer();
  EXPECT_EQ(PendingHostTicks.load(), 0u);
  EXPECT_EQ(AlarmAction(), before);
  // No tick comes any more (one would now end the test program).
  EXPECT_FALSE(WaitFor([] { return PendingHostTicks.load() > 0; }, 0.3));
}

TEST_F(HostTimersTest, StartingAgainBeginsAFreshPeriod) {
  StartIntervalTimer();
  ASSERT_TRUE(WaitFor([] { return PendingHostTicks.load() >= 1; }, 10));
  StopIntervalTimer();
  const auto start = Clock::now();
  StartIntervalTimer();
  StartIntervalTimer();
  ASSERT_TRUE(WaitFor([] { return PendingHostTicks.load() >= 1; }, 10));
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 0.10985 - 0.002);
}

// Each 60 Hz interrupt stands for 19886 input clocks, a BIOS tick for 65536.
TEST_F(HostTimersTest, SixtyHertzBookkeepingKeepsTheBiosRate) {
  PitAccumulator = 0;
  PrivateBiosTicks = 1000;
  for (uint32_t n = 1; n <= 2000; ++n) {
    TimerInterrupt(SIGALRM);
    ASSERT_EQ(PrivateBiosTicks.load(), 1000 + uint64_t{19886} * n / 65536) << n;
    ASSERT_EQ(PitAccumulator.load(), uint64_t{19886} * n % 65536) << n;
  }
}

TEST_F(HostTimersTest, SixtyHertzTimerRunsUntilRemovedAndWritesTheCountBack) {
  InstallTimerInterrupt();
  EXPECT_EQ(AlarmAction(), TimerInterrupt);
  const uint32_t start = PrivateBiosTicks.load();
  EXPECT_EQ(BiosTickCount, start);
  EXPECT_EQ(PitAccumulator.load(), 0u);
  ASSERT_TRUE(WaitFor([] { return PitAccumulator.load() != 0 || PrivateBiosTicks.load() != BiosTickCount; }, 10));
  ASSERT_TRUE(WaitFor([start] { return PrivateBiosTicks.load() >= start + 2; }, 10));
  RemoveTimerInterrupt();
  EXPECT_EQ(BiosTickCount, PrivateBiosTicks.load());
  EXPECT_EQ(AlarmAction(), SIG_DFL);
  EXPECT_EQ(PendingHostTicks.load(), 0u);  // it drives nothing of the emulation
}

TEST_F(HostTimersTest, TheEndsStopTheTimerTheFlagNames) {
  StartIntervalTimer();
  StopActiveHostTimer();
  EXPECT_EQ(AlarmAction(), SIG_DFL);
  InstallTimerInterrupt();
  TimeBaseCalibrated = 1;
  StopActiveHostTimer();
  EXPECT_EQ(AlarmAction(), SIG_DFL);
  EXPECT_EQ(BiosTickCount, PrivateBiosTicks.load());
}

// A device reset while calibrated puts the interval timer back before the time base forgets its
// calibration; during calibration it leaves the running interval timer alone.
TEST_F(HostTimersTest, DeviceResetPutsTheIntervalTimerBack) {
  InstallTimerInterrupt();
  TimeBaseCalibrated = 1;
  ResetHost();
  EXPECT_EQ(AlarmAction(), TimerSignalHandler);
  ASSERT_TRUE(WaitFor([] { return PendingHostTicks.load() >= 1; }, 10));
  TimeBaseCalibrated = 0;
  ResetHost();
  EXPECT_EQ(AlarmAction(), TimerSignalHandler);
  EXPECT_GE(PendingHostTicks.load(), 1u);
}

// The monitor's "R" and the reset hot key: the timers back to calibration, then the machine
// restarted from the ROM's vectors, with the time base calibrating again.
TEST_F(HostTimersTest, RecalibrateAndRestart) {
  for (bool calibrated : {true, false}) {
    SCOPED_TRACE(calibrated ? "calibrated" : "calibrating");
    TimeBaseBench tb;
    MacMemory memory(1u << 20);
    StoreBig32(RomImage + 4, 0x0040002A);
    if (calibrated) {
      tb.Calibrate(27'000 - 1);
      InstallTimerInterrupt();  // as the calibration's end does in the program
    } else {
      StartIntervalTimer();
      ASSERT_TRUE(WaitFor([] { return PendingHostTicks.load() >= 1; }, 10));
    }
    m68k_cpu.interrupt_mask = 0;
    RecalibrateAndRestart();
    EXPECT_EQ(TimeBaseCalibrated.load(), 0u);
    EXPECT_EQ(AlarmAction(), TimerSignalHandler);
    EXPECT_EQ(PendingHostTicks.load(), 0u) << "the ticks of the old calibration are dropped";
    EXPECT_EQ(m68k_cpu.interrupt_mask, 7u);
    EXPECT_EQ(m68k_get_program_counter(), 0x0040002Au);
    EXPECT_EQ(OverlayOn, 1);
    StopIntervalTimer();
  }
}

}  // namespace
