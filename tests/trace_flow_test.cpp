// Tracing over the flow-control instructions: T0 traces only a change of flow, T1 every
// instruction, and an RTE that restores T1 traces the instruction it returns to.
#include <gtest/gtest.h>

#include <vector>

#include "cpu_bench.h"

namespace {

constexpr uint32_t kP = CpuBench::kInstructionSlot;  // a NOP, then the instruction under trace
constexpr uint32_t kI = kP + 2;       // the traced instruction
constexpr uint32_t kStack = 0x7F00;   // what the returns pop
constexpr uint32_t kTarget = 0x30000;

TEST(TraceFlowTest, TraceOnChangeOfFlow) {
  struct Case {
    const char* name;
    std::vector<uint16_t> words;
    uint32_t ccr;
    uint32_t d0;
    std::vector<uint16_t> stack;  // words at kStack
    bool traced;
    uint32_t next;  // where execution goes on after the instruction
  };
  const std::vector<uint16_t> return_to_target = {0x0003, 0x0000};
  const Case cases[] = {
      {"BRA.B", {0x6004}, 0, 0, {}, true, kI + 6},
      {"BRA.W", {0x6000, 0x0004}, 0, 0, {}, true, kI + 6},
      {"BEQ.B taken", {0x6704}, kZ, 0, {}, true, kI + 6},
      {"BEQ.B not taken", {0x6704}, 0, 0, {}, false, kI + 2},
      {"BNE.W taken", {0x6600, 0x0010}, 0, 0, {}, true, kI + 0x12},
      {"BNE.L not taken", {0x66FF, 0x0000, 0x0010}, kZ, 0, {}, false, kI + 6},
      {"BSR.B", {0x6104}, 0, 0, {}, true, kI + 6},
      {"JSR (A0)", {0x4E90}, 0, 0, {}, true, kTarget},
      {"JMP (A0)", {0x4ED0}, 0, 0, {}, true, kTarget},
      {"RTS", {0x4E75}, 0, 0, return_to_target, true, kTarget},
      {"RTD #4", {0x4E74, 0x0004}, 0, 0, return_to_target, true, kTarget},
      {"RTR", {0x4E77}, 0, 0, {0x0000, 0x0003, 0x0000}, true, kTarget},
      {"TRAPV with V clear", {0x4E76}, 0, 0, {}, true, kI + 2},
      {"DBF with a counter", {0x51C8, 0x0010}, 0, 5, {}, true, kI + 0x12},
      {"DBEQ whose condition holds", {0x57C8, 0x0010}, kZ, 5, {}, false, kI + 4},
      {"DBF with counter word 0, upper word not 0", {0x51C8, 0x0010}, 0, 0x00010000, {}, false, kI + 4},
      {"MOVEQ", {0x7001}, 0, 0, {}, false, kI + 2},
      {"ADDQ.W #1,(A0) is not a change of flow", {0x5250}, 0, 0, {}, false, kI + 2},
  };
  for (const Case& c : cases) {
    CpuBench bench;
    std::vector<uint16_t> words = {0x4E71};
    words.insert(words.end(), c.words.begin(), c.words.end());
    bench.LoadCode(kP, words);
    bench.LoadCode(kStack, c.stack);
    bench.A(0) = kTarget;
    bench.A(7) = kStack;
    bench.D(0) = c.d0;
    bench.SetSR(0x6700 | c.ccr);
    bench.SetPC(kP);
    bench.Step();
    EXPECT_EQ(bench.PC(), kI) << c.name;
    EXPECT_EQ((m68k_special_flags() & m68k_sf_trace_due) != 0, c.traced) << c.name;
    if (c.words[0] == 0x5250) continue;  // only the decision belongs here
    bench.Step();
    if (!c.traced) {
      EXPECT_EQ(bench.TakenVector(), -1) << c.name;
      EXPECT_EQ(bench.PC(), c.next) << c.name;
      continue;
    }
    ASSERT_EQ(bench.TakenVector(), 9) << c.name;
    const StackedFrame frame = bench.FrameAt(bench.A(7));
    EXPECT_EQ(frame.sr & 0xFF00, 0x6700u) << c.name;
    EXPECT_EQ(frame.pc, c.next) << c.name;
    EXPECT_EQ(frame.format, 0x2024u) << c.name;
    EXPECT_EQ(frame.instruction, kI) << c.name;
  }
}

// An RTE that restores T1 traces the instruction it returns to, once; a trace handler that
// returns with T1 again traces the next one.
TEST(TraceFlowTest, RteRestoringT1TracesTheNextInstruction) {
  CpuBench bench;
  bench.LoadCode(kP, {0x4E73});                  // RTE
  bench.LoadCode(kTarget, {0x7001, 0x7202});     // MOVEQ #1,D0; MOVEQ #2,D1
  bench.A(7) = kStack;
  bench.LoadCode(kStack, {0xA700, 0x0003, 0x0000, 0x0000});
  bench.SetPC(kP);
  bench.Step();
  EXPECT_EQ(bench.PC(), kTarget);
  bench.Step();
  EXPECT_EQ(bench.D(0), 1u);
  ASSERT_EQ(bench.TakenVector(), 9);
  StackedFrame frame = bench.FrameAt(bench.A(7));
  EXPECT_EQ(frame.sr, 0xA700u);
  EXPECT_EQ(frame.pc, kTarget + 2);
  EXPECT_EQ(frame.format, 0x2024u);
  EXPECT_EQ(frame.instruction, kTarget);
  EXPECT_EQ(bench.SR() & 0xC000, 0u);  // the handler runs untraced

  bench.SetPC(kP);  // the trace handler's RTE
  bench.Step();
  EXPECT_EQ(bench.A(7), kStack + 8);
  EXPECT_EQ(bench.PC(), kTarget + 2);
  bench.Step();
  EXPECT_EQ(bench.D(1), 2u);
  ASSERT_EQ(bench.TakenVector(), 9);
  frame = bench.FrameAt(bench.A(7));
  EXPECT_EQ(frame.pc, kTarget + 4);
  EXPECT_EQ(frame.instruction, kTarget + 2);
}

// T1 in user mode.
TEST(TraceFlowTest, TraceEveryInstruction) {
  struct Case {
    const char* name;
    std::vector<uint16_t> words;
    int vector;
    uint32_t return_pc;
  };
  const Case cases[] = {
      {"a taken branch returns to its target", {0x6004}, 9, kI + 6},
      {"DBF that branches", {0x51C8, 0xFFFC}, 9, kI - 2},
      {"a not taken branch", {0x6704}, 9, kI + 2},
      {"JSR (A0)", {0x4E90}, 9, kTarget},
      // An exception entered by the instruction drops the trace that was due.
      {"TRAP #0", {0x4E40}, 32, kI + 2},
  };
  for (const Case& c : cases) {
    CpuBench bench;
    std::vector<uint16_t> words = {0x4E71};
    words.insert(words.end(), c.words.begin(), c.words.end());
    bench.LoadCode(kP, words);
    bench.A(0) = kTarget;
    bench.D(0) = 3;
    bench.SetSR(0x8700);
    bench.SetPC(kP);
    bench.Step();
    bench.Step();
    ASSERT_EQ(bench.TakenVector(), c.vector) << c.name;
    const StackedFrame frame = bench.FrameAt(bench.A(7));
    EXPECT_EQ(frame.sr, 0x8700u) << c.name;
    EXPECT_EQ(frame.pc, c.return_pc) << c.name;
    if (c.vector == 9) {
      EXPECT_EQ(frame.instruction, kI) << c.name;
    }
    EXPECT_EQ(m68k_special_flags() & (m68k_sf_trace | m68k_sf_trace_due), 0u) << c.name;
  }
}

}  // namespace
