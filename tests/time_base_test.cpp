// The time base: VIA steps every fourth instruction, calibration over three groups of nine host
// ticks, instruction-driven ticks after it, the tick work in its order, the mouse hold of
// SkipMemoryTest, and guest time in the STOP wait once calibrated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/configuration.h"
#include "cpu/instruction_clock.h"
#include "host/host.h"
#include "host/recorded_work.h"
#include "machine/screen.h"
#include "machine/time_base.h"
#include "machine/via.h"
#include "memory/ram_rom.h"
#include "time_base_bench.h"

namespace {

using Calls = std::vector<std::string>;

class TimeBaseTest : public testing::Test {
 protected:
  TimeBaseTest() {
    TickCount = 0;
    InstructionsPerTick = 0;
  }

  // The number of tick works seen in the calls.
  int Ticks() const {
    int ticks = 0;
    for (const std::string& call : tb_.calls) ticks += call == "CopyScreenToVga";
    return ticks;
  }

  TimeBaseBench tb_;
};

TEST_F(TimeBaseTest, ViaStepsOnEveryFourthInstruction) {
  tb_.Write(8, 0xE8);  // timer 2 from 1000, interrupt off
  tb_.Write(9, 0x03);
  for (uint32_t instruction = 1; instruction <= 40; ++instruction) {
    tb_.Instructions(1);
    EXPECT_EQ(ViaState().t2_counter, 1000 - instruction / 4) << instruction;
  }
  // A reset starts the count of four again from where it comes.
  tb_.Instructions(2);
  TimeBaseReset();
  tb_.Instructions(3);
  EXPECT_EQ(ViaState().t2_counter, 990);
  tb_.Instructions(1);
  EXPECT_EQ(ViaState().t2_counter, 989);
}

TEST_F(TimeBaseTest, TickWorkInItsOrder) {
  tb_.HostTicks(10);
  const Calls tick = {"MouseSetGuestPosition", "CopyScreenToVga", "ViaInterruptSource(5)"};
  const Calls ninth = {"PostDiskInsertEvents", "RtcTickSecond", "ViaInterruptSource(6)"};
  Calls expected;
  for (int i = 1; i <= 10; ++i) {
    expected.insert(expected.end(), tick.begin(), tick.end());
    if (i == 9) expected.insert(expected.end(), ninth.begin(), ninth.end());
  }
  EXPECT_EQ(tb_.calls, expected);
  EXPECT_EQ(TickCount, 10);
  EXPECT_EQ(TickInGroup, 1);
  EXPECT_EQ(CalibrationGroups, 1);
}

// The tick is counted before the vertical-blanking input is raised.
TEST_F(TimeBaseTest, TheTickIsCountedBeforeItsInterrupts) {
  static int32_t seen_at_source;
  seen_at_source = -1;
  TimeBaseOut.interrupt_source = [](uint32_t source) {
    if (source == 5) seen_at_source = TickCount;
  };
  tb_.HostTicks(1);
  EXPECT_EQ(seen_at_source, 1);
}

// Each tick shows the buffer that the page line chose when it came: the alternate one 0xD900
// bytes below the end of guest RAM, the main one 0x5900 below it.
TEST_F(TimeBaseTest, TheTickShowsTheScreenThePageLineChose) {
  ScreenSetPageLine(0);
  tb_.HostTicks(1);
  ScreenSetPageLine(1);
  tb_.HostTicks(1);
  const std::vector<const uint8_t*> expected = {RamBase + RamSize - 0xD900, RamBase + RamSize - 0x5900};
  EXPECT_EQ(tb_.screens_shown, expected);
}

TEST_F(TimeBaseTest, CalibrationMakesNoTickFromInstructions) {
  tb_.Instructions(3'000'000);
  tb_.HostTicks(26);
  tb_.Instructions(100'000);
  EXPECT_EQ(TimeBaseCalibrated.load(), 0u);
  EXPECT_EQ(Ticks(), 26);
  EXPECT_EQ(InstructionsSinceTick(), 3'100'000u);
}

TEST_F(TimeBaseTest, CalibrationEndsAtTheInstructionAfterTheThirdGroup) {
  tb_.Calibrate(2'700'004);
  EXPECT_EQ(TimeBaseCalibrated.load(), 1u);
  EXPECT_EQ(InstructionsPerTick, 100'000u);
  const Calls end = {"StopIntervalTimer", "InstallTimerInterrupt"};
  EXPECT_EQ(Calls(tb_.calls.end() - 2, tb_.calls.end()), end);
  tb_.calls.clear();
  // The first instruction-driven tick when the count reaches the next multiple, 2,800,000.
  tb_.Instructions(99'994);
  EXPECT_EQ(Ticks(), 0);
  tb_.Instructions(1);
  EXPECT_EQ(Ticks(), 1);
  EXPECT_EQ(InstructionsSinceTick(), 0u);
  tb_.Instructions(99'999);
  EXPECT_EQ(Ticks(), 1);
  tb_.Instructions(1);
  EXPECT_EQ(Ticks(), 2);
}

TEST_F(TimeBaseTest, CalibrationAtAnExactMultipleTicksInTheSameInstruction) {
  tb_.Calibrate(2'699'999);
  EXPECT_EQ(InstructionsPerTick, 100'000u);
  const Calls expected = {"StopIntervalTimer", "InstallTimerInterrupt", "MouseSetGuestPosition", "CopyScreenToVga",
                          "ViaInterruptSource(5)"};
  EXPECT_EQ(Calls(tb_.calls.end() - 5, tb_.calls.end()), expected);
}

TEST_F(TimeBaseTest, ManyGroupsOverFewInstructionsGiveOneInstructionPerTick) {
  tb_.Instructions(49);
  tb_.HostTicks(90);  // the processor held while ten groups came
  tb_.Instructions(1);
  EXPECT_EQ(TimeBaseCalibrated.load(), 1u);
  EXPECT_EQ(InstructionsPerTick, 1u);
  tb_.calls.clear();
  tb_.Instructions(5);
  EXPECT_EQ(Ticks(), 5);
}

// A host that runs more than 2^32 instructions in the 27 host ticks gets the figure they give, or
// the largest the word holds, never one wrapped round to a small one. The first instruction-driven
// tick comes at the next multiple of it, with the whole calibration count still held, and then
// one every InstructionsPerTick instructions.
TEST_F(TimeBaseTest, CalibrationCountsBeyondThirtyTwoBits) {
  const struct {
    uint64_t counted;  // at the instruction that ends the calibration
    uint32_t per_tick;
  } cases[] = {
      {(uint64_t{1} << 32) + 135, 159'072'867},  // in 32 bits the count wrapped to 135: 5 per tick
      {4'720'000'000, 174'814'814},               // four times what a fast host reaches today
      {27 * uint64_t{0xFFFFFFFF}, 0xFFFFFFFF},    // the largest figure, and a tick at once
      {(uint64_t{27} << 32) + 26, 0xFFFFFFFF},    // 2^32 per tick: the largest instead
      {uint64_t{1} << 40, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.counted);
    TimeBaseReset();
    tb_.LongRun(c.counted - 1);
    tb_.HostTicks(27);
    tb_.calls.clear();
    tb_.Instructions(1);
    ASSERT_EQ(TimeBaseCalibrated.load(), 1u);
    EXPECT_EQ(InstructionsPerTick, c.per_tick);
    const uint64_t past_multiple = c.counted % c.per_tick;
    if (past_multiple != 0) {
      EXPECT_EQ(Ticks(), 0);
      EXPECT_EQ(InstructionsSinceTick(), c.counted);
      tb_.LongRun(c.per_tick - past_multiple - 1);
      EXPECT_EQ(Ticks(), 0);
      tb_.Instructions(1);
    }
    EXPECT_EQ(Ticks(), 1);
    EXPECT_EQ(InstructionsSinceTick(), 0u);
    tb_.LongRun(c.per_tick - 1);
    EXPECT_EQ(Ticks(), 1);
    tb_.Instructions(1);
    EXPECT_EQ(Ticks(), 2);
  }
}

TEST_F(TimeBaseTest, EveryNinthInstructionTickIsASecond) {
  tb_.Calibrate(27'000 - 1);
  ASSERT_EQ(InstructionsPerTick, 1000u);
  tb_.calls.clear();
  const int32_t in_group = TickInGroup;
  tb_.Instructions(18'000);
  EXPECT_EQ(Ticks(), 18);
  int seconds = 0;
  for (const std::string& call : tb_.calls) seconds += call == "RtcTickSecond";
  EXPECT_EQ(seconds, 2);
  EXPECT_EQ(TickInGroup, in_group);
  // CA1 and CA2 reach the VIA.
  ViaReset();
  tb_.SetMask(7);
  tb_.Write(14, 0x83);
  tb_.Instructions(9'000);
  EXPECT_EQ(ViaState().ifr, 0x83);
}

TEST_F(TimeBaseTest, ResetKeepsTickCountAndInstructionsPerTick) {
  tb_.Calibrate(27'000 * 5 - 1);
  tb_.Instructions(12'345);
  const int32_t ticks = TickCount;
  ViaReset();
  TimeBaseReset();
  EXPECT_EQ(TimeBaseCalibrated.load(), 0u);
  EXPECT_EQ(InstructionsPerTick, 5000u);
  EXPECT_EQ(TickCount, ticks);
  EXPECT_EQ(CalibrationGroups, 0);
  EXPECT_EQ(TickInGroup, 0);
  EXPECT_EQ(InstructionsSinceTick(), 0u);
  tb_.Instructions(100'000);
  EXPECT_EQ(TickCount, ticks);
}

// With SkipMemoryTest the guest's button is held down for ticks 0 to 29 and released for ticks
// 31 to 34, before every instruction, whatever the host mouse says; nothing is held at 30 and from
// 35 on, nor after a later reset, since the tick count goes on.
TEST_F(TimeBaseTest, SkipMemoryTestHoldsTheButtonAtStart) {
  Config.SkipMemoryTest = 1;
  TimeBaseReset();
  struct Expectation {
    int32_t ticks;
    bool held;
    uint32_t host_writes;  // the host mouse between two instructions
    uint32_t seen;         // what the button line's read then sees
  };
  const Expectation expectations[] = {{0, true, 0, 1},  {5, true, 4, 1},   {29, true, 0, 1},
                                      {30, false, 6, 6}, {31, true, 1, 0},  {34, true, 2, 0},
                                      {35, false, 7, 7}, {36, false, 1, 1}, {40, false, 0, 0}};
  HostMouseButtons = 5;
  for (const Expectation& e : expectations) {
    SCOPED_TRACE(e.ticks);
    tb_.HostTicks(e.ticks - TickCount);
    TimeBaseReset();  // so that the host ticks do not end a calibration
    const uint32_t before = HostMouseButtons;
    tb_.Instructions(1);
    EXPECT_EQ(HostMouseButtons.load(), e.held ? e.seen : before);
    HostMouseButtons = e.host_writes;
    tb_.Instructions(1);
    ReapplyMouseButtonHold();  // as the button line's read does
    EXPECT_EQ(HostMouseButtons.load(), e.seen);
  }
  ViaReset();
  TimeBaseReset();
  HostMouseButtons = 0;
  tb_.Instructions(10);
  EXPECT_EQ(HostMouseButtons.load(), 0u);
}

TEST_F(TimeBaseTest, WithoutSkipMemoryTestNothingIsHeld) {
  HostMouseButtons = 0;
  tb_.Instructions(10);
  tb_.HostTicks(3);
  tb_.Instructions(10);
  EXPECT_EQ(HostMouseButtons.load(), 0u);
}

// ---- The STOP wait ------------------------------------------------------------------------

// The execution loop's STOP wait with the bench's idle hook: it ends the run once the processor
// waits on the STOP of vector 25, or after a bound of passes.
int g_idle_passes;
int g_host_tick_at_pass;  // a host tick recorded at this pass of the wait
void IdleUntilTheInterruptStop() {
  ++g_idle_passes;
  if (g_idle_passes == g_host_tick_at_pass) RecordHostTick();
  if (m68k_get_program_counter() == TimeBaseBench::kInterruptStop + 4 || g_idle_passes > 20'000)
    m68k_set_special_flags(m68k_sf_leave);
  HostIdle();
}

class StopWaitTest : public TimeBaseTest {
 protected:
  StopWaitTest() {
    saved_idle_ = m68k_hooks.idle;
    m68k_hooks.idle = IdleUntilTheInterruptStop;
    g_idle_passes = 0;
    g_host_tick_at_pass = 0;
    tb_.cpu().LoadCode(TimeBaseBench::kCode, {0x4E72, 0x2000});  // stop #$2000
    DebuggerFlag = 1;
  }
  ~StopWaitTest() override {
    m68k_hooks.idle = saved_idle_;
    DebuggerFlag = 0;
  }

  void RunUntilLeave() {
    tb_.cpu().SetPC(TimeBaseBench::kCode);
    m68k_run();
  }

  void (*saved_idle_)();
};

// Once calibrated, the wait counts guest time at the calibrated rate: the next tick comes and its
// interrupt ends the wait.
TEST_F(StopWaitTest, ATickEndsTheWaitOnceCalibrated) {
  tb_.Calibrate(27'000 - 1);  // a tick every 1000 instructions, about 110 ms of the host's time
  ASSERT_EQ(InstructionsPerTick, 1000u);
  tb_.Write(14, 0x82);
  const int32_t ticks = TickCount;
  RunUntilLeave();
  EXPECT_EQ(tb_.cpu().PC(), TimeBaseBench::kInterruptStop + 4);
  EXPECT_EQ(TickCount, ticks + 1);
  EXPECT_EQ(tb_.cpu().Read32(tb_.cpu().A(7) + 2), TimeBaseBench::kCode + 4);  // back after the STOP
}

TEST_F(StopWaitTest, AViaTimerEndsTheWaitOnceCalibrated) {
  tb_.Calibrate(27'000'000 - 1);  // ticks far apart: the timer comes first
  tb_.Write(14, 0xA0);
  tb_.Write(8, 50);
  tb_.Write(9, 0);
  const int32_t ticks = TickCount;
  RunUntilLeave();
  EXPECT_EQ(tb_.cpu().PC(), TimeBaseBench::kInterruptStop + 4);
  EXPECT_EQ(TickCount, ticks);
  EXPECT_EQ(ViaState().ifr, 0xA0);
}

// While calibrating, the wait counts no time: only the host ticks it performs make progress.
TEST_F(StopWaitTest, WhileCalibratingOnlyHostTicksEndTheWait) {
  tb_.Write(14, 0xA0);
  tb_.Write(8, 1);
  tb_.Write(9, 0);
  tb_.Write(14, 0x82);
  const uint64_t before = m68k_instructions_counted();
  g_idle_passes = 19'990;  // a few passes, then the bound ends the run
  RunUntilLeave();
  EXPECT_EQ(tb_.cpu().PC(), TimeBaseBench::kCode + 4);
  EXPECT_EQ(m68k_instructions_counted() - before, 1u);  // the STOP itself
  EXPECT_TRUE(ViaState().Timer2Running);
  g_idle_passes = 0;
  g_host_tick_at_pass = 5;  // performed by the wait's next pass, which its interrupt ends
  RunUntilLeave();
  EXPECT_EQ(tb_.cpu().PC(), TimeBaseBench::kInterruptStop + 4);
  EXPECT_EQ(tb_.cpu().Read32(tb_.cpu().A(7) + 2), TimeBaseBench::kCode + 4);
}

TEST(TimeBaseStoppedTimeTest, NothingWhileCalibratingNorAtTheFirstPass) {
  TimeBaseBench tb;
  EXPECT_EQ(TimeBaseStoppedTime(1), 0u);
  EXPECT_EQ(TimeBaseStoppedTime(0), 0u);
  TickCount = 0;
  tb.Calibrate(27'000'000 - 1);
  EXPECT_EQ(TimeBaseStoppedTime(1), 0u);
}

}  // namespace
