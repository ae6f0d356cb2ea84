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

struct FlowTraceCase {
  const char* name;
  std::vector<uint16_t> code;
  uint32_t ccr;
  bool traced;
};

const FlowTraceCase kFlowTraces[] = {
    {"BRA", {0x6002, kMoveq1D0, kMoveq2D1}, 0, true},
    {"BEQ taken", {0x6702, kMoveq1D0, kMoveq2D1}, kZ, true},
    {"BEQ not taken", {0x6702, kMoveq1D0, kMoveq2D1}, 0, false},
    {"MOVEQ", {kMoveq1D0, kMoveq2D1, kMoveq3D2}, 0, false},
    {"BRA.W", {0x6000, 0x0002, kMoveq1D0, kMoveq2D1}, 0, true},
};

// With T0 the decision looks at the instruction about to run and traces only a change of flow.
TEST(CpuExecutionTest, TraceOnChangeOfFlow) {
  for (const FlowTraceCase& row : kFlowTraces) {
    SCOPED_TRACE(row.name);
    CpuBench bench;
    bench.LoadCode(0x0FFE, {kMoveaA0A1});
    bench.LoadCode(0x1000, row.code);
    bench.SetPC(0x0FFE);
    bench.SetSR(0x6700 | row.ccr);
    bench.Step();  // the MOVEA before: the decision for the instruction at 0x1000 follows it
    bench.Step();
    EXPECT_EQ(bench.TakenVector(), row.traced ? 9 : -1);
    if (row.traced) {
      EXPECT_EQ(bench.Read32(bench.A(7) + 8), 0x1000u);
    }
  }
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
