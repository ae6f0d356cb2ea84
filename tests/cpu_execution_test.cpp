// The execution loop: the order in which the special flags are served, tracing, the break
// request and m68k_go.
#include <gtest/gtest.h>

#include "cpu/m68k.h"
#include "cpu_bench.h"
#include "host/recorded_work.h"

namespace {

constexpr uint16_t kMoveq1D0 = 0x7001, kMoveq2D1 = 0x7202, kMoveq3D2 = 0x7403;
constexpr uint16_t kBraSelf = 0x60FE;
constexpr uint16_t kMoveaA0A1 = 0x2248;  // changes no flag

TEST(CpuExecutionTest, TraceEveryInstructionAfterTheTraceBitIsUnpacked) {
  CpuBench bench;
  bench.LoadCode(0x1000, {kMoveq1D0, kMoveq2D1, kMoveq3D2});
  bench.SetPC(0x1000);
  bench.SetSR(0xA700);  // T1: the decision is made after the instruction that unpacked it
  bench.Step();
  EXPECT_EQ(bench.TakenVector(), -1);
  bench.Step();  // the second MOVEQ is traced once it has run
  EXPECT_EQ(bench.D(1), 2u);
  EXPECT_EQ(bench.TakenVector(), 9);
  EXPECT_EQ(bench.Read16(bench.A(7)), 0xA700u);
  EXPECT_EQ(bench.Read32(bench.A(7) + 2), 0x1004u);  // return address: behind the traced one
  EXPECT_EQ(bench.Read16(bench.A(7) + 6), 0x2024u);
  EXPECT_EQ(bench.Read32(bench.A(7) + 8), 0x1002u);  // the traced instruction
  EXPECT_EQ(m68k_cpu.t1, 0);
}

// The guest may jump to an odd address: the opcode and its extension words are read there like
// anywhere else (a misaligned host read would stop the sanitized build).
TEST(CpuExecutionTest, RunsCodeAtAnOddAddress) {
  CpuBench bench;
  bench.LoadCode(0x1000, {0x4EF9, 0x0000, 0x2001});  // jmp $2001
  const uint8_t odd_code[] = {0x70, 0x05, 0x32, 0x3C, 0x12, 0x34, 0x4E, 0x72, 0x27, 0x00};  // moveq; move.w #,d1; stop
  for (uint32_t i = 0; i < sizeof odd_code; ++i) bench.Write8(0x2001 + i, odd_code[i]);
  bench.SetPC(0x1000);
  bench.RunToStop();
  EXPECT_EQ(bench.D(0), 5u);
  EXPECT_EQ(bench.D(1), 0x1234u);
  EXPECT_EQ(bench.PC(), 0x2007u);
}

TEST(CpuExecutionTest, SrChangeRequestsAnInterruptCheckAfterTheNextInstruction) {
  CpuBench bench;
  bench.LoadCode(0x1000, {kMoveq1D0, kMoveq2D1});
  bench.SetPC(0x1000);
  m68k_set_special_flags(m68k_sf_irq_soon);
  bench.Step();
  EXPECT_EQ(m68k_special_flags(), m68k_sf_irq_now);
  bench.Step();
  EXPECT_EQ(m68k_special_flags(), 0u);
}

TEST(CpuExecutionTest, SingleStepOnlyClearsABreakRequest) {
  CpuBench bench;
  bench.LoadCode(0x1000, {kMoveq1D0, kMoveq2D1});
  bench.SetPC(0x1000);
  m68k_set_special_flags(m68k_sf_leave);
  bench.Step();
  EXPECT_EQ(m68k_special_flags(), 0u);
  EXPECT_EQ(bench.D(0), 1u);
}

TEST(CpuExecutionTest, BreakRequestReturnsToTheMonitor) {
  CpuBench bench;
  bench.LoadCode(0x1000, {kMoveq1D0, kBraSelf});
  bench.SetPC(0x1000);
  DebuggerFlag = 1;
  m68k_set_special_flags(m68k_sf_leave);
  m68k_run();
  EXPECT_EQ(bench.PC(), 0x1002u);  // one instruction ran
  EXPECT_EQ(m68k_special_flags(), 0u);
  DebuggerFlag = 0;
}

// The recorders mark their work among the special flags; the loop performs it between two
// instructions, and a machine reset, which clears the processor's own requests, keeps the mark.
TEST(CpuExecutionTest, RecordedWorkIsPerformedBetweenInstructions) {
  CpuBench bench;
  bench.LoadCode(0x1000, {kMoveq1D0, kBraSelf});
  bench.SetPC(0x1000);
  RecordHostTick();
  RecordHostTick();
  EXPECT_EQ(m68k_special_flags(), m68k_sf_host_work);
  DebuggerFlag = 1;
  m68k_set_special_flags(m68k_sf_leave);
  m68k_run();
  DebuggerFlag = 0;
  EXPECT_EQ(PendingHostTicks.load(), 0u);
  EXPECT_EQ(m68k_special_flags(), 0u);
  EXPECT_EQ(bench.PC(), 0x1002u);
}

TEST(CpuExecutionTest, MachineResetKeepsRecordedWorkMarked) {
  CpuBench bench;
  RecordHostTick();
  m68k_set_special_flags(m68k_sf_leave | m68k_sf_trace);
  m68k_reset_machine();
  EXPECT_EQ(m68k_special_flags(), m68k_sf_host_work);
  RunPendingHostWork();
  EXPECT_EQ(PendingHostTicks.load(), 0u);
  EXPECT_EQ(m68k_special_flags(), 0u);
}

TEST(CpuExecutionTest, GoRunsNothingWhileTheQuitRequestStands) {
  CpuBench bench;
  bench.LoadCode(0x1000, {kMoveq1D0});
  bench.SetPC(0x1000);
  m68k_quit_request = 1;
  m68k_go(1);
  EXPECT_EQ(bench.D(0), 0u);
  EXPECT_EQ(m68k_go_depth, 0u);
  m68k_quit_request = 0;
}

TEST(CpuExecutionDeathTest, GoIsNotReentrant) {
  CpuBench bench;
  EXPECT_EXIT(
      {
        m68k_go_depth = 1;
        m68k_go(1);
      },
      testing::ExitedWithCode(1), "Kelb: Bug! m68k_go is not reentrant.\n");
  EXPECT_EXIT(m68k_go(0), testing::ExitedWithCode(1), "Kelb: Bug! m68k_go is not reentrant.\n");
}

// A break request while the debugger flag is 0 (the shut-down key, or Ctrl-C before the monitor
// was ever entered) stops the processor after the current instruction and tells the caller to
// end the program; m68k_go passes that on whatever the quit request says.
TEST(CpuExecutionTest, BreakWithoutTheDebuggerFlagEndsTheProgram) {
  CpuBench bench;
  bench.LoadCode(0x1000, {kMoveq1D0, kBraSelf});
  for (bool from_go : {false, true}) {
    SCOPED_TRACE(from_go ? "m68k_go, quit request 0" : "m68k_run, quit request 1");
    bench.D(0) = 0;
    bench.SetPC(0x1000);
    DebuggerFlag = 0;
    m68k_quit_request = from_go ? 0 : 1;
    m68k_set_special_flags(m68k_sf_leave);
    EXPECT_EQ(from_go ? m68k_go(1) : m68k_run(), M68kStop::kEndProgram);
    EXPECT_EQ(bench.D(0), 1u) << "the current instruction ran";
    EXPECT_EQ(bench.PC(), 0x1002u);
    EXPECT_EQ(m68k_go_depth, 0u);
  }
  m68k_quit_request = 0;
}

// With the debugger flag at 1 a break returns to the monitor, and m68k_go returns only once the
// quit request stands.
TEST(CpuExecutionTest, BreakWithTheDebuggerFlagStopsIntoTheMonitor) {
  CpuBench bench;
  bench.LoadCode(0x1000, {kMoveq1D0, kBraSelf});
  bench.SetPC(0x1000);
  DebuggerFlag = 1;
  m68k_set_special_flags(m68k_sf_leave);
  EXPECT_EQ(m68k_run(), M68kStop::kMonitor);
  m68k_quit_request = 1;
  m68k_set_special_flags(m68k_sf_leave);
  EXPECT_EQ(m68k_go(1), M68kStop::kMonitor);
  DebuggerFlag = 0;
  m68k_quit_request = 0;
}

}  // namespace
