// The privilege column of the definition table: it marks exactly the privileged definitions, and
// in user mode every handler of a marked definition takes the privilege violation before it does
// anything else, while no other handler takes it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "build_counts.h"
#include "cpu/decoder.h"
#include "cpu/handlers/handler_list.h"
#include "cpu_bench.h"

namespace {

constexpr uint32_t kP = CpuBench::kInstructionSlot;
constexpr uint32_t kSsp = CpuBench::kSupervisorStack;
constexpr uint32_t kUsp = CpuBench::kUserStack;
constexpr uint32_t kUserSr = 0x000A;  // N and V set

// The privileged instructions of the 68000 family that the definitions hold: the moves and logic
// on the whole SR, the user stack pointer, RESET, STOP, RTE, MOVEC, MOVES, FSAVE and FRESTORE.
const char* const kPrivilegedPatterns[] = {
    "ORSR.W  #1",
    "ANDSR.W #1",
    "EORSR.W #1",
    "MVSR2.W d[!Areg]",
    "MV2SR.W s[!Areg]",
    "MVR2USP.L Ar",
    "MVUSP2R.L Ar",
    "RESET",
    "STOP    #1",
    "RTE",
    "MOVEC2  #1",
    "MOVE2C  #1",
    "MOVES.z #1,s[!Dreg,Areg,Immd,PC8r,PC16]",
    "FSAVE    s[!Dreg,Areg,Aipi,Immd,PC8r,PC16]",
    "FRESTORE s[!Dreg,Areg,Apdi,Immd]",
};

bool Privileged(const char* pattern) {
  for (const char* listed : kPrivilegedPatterns)
    if (std::strcmp(listed, pattern) == 0) return true;
  return false;
}

TEST(PrivilegeTest, TheColumnMarksThePrivilegedDefinitions) {
  uint32_t marked = 0;
  for (uint32_t i = 0; i < m68k_instruction_def_count; ++i) {
    const m68k_instruction_def& def = m68k_instruction_defs[i];
    EXPECT_EQ(def.privilege_class != 0, Privileged(def.pattern_text)) << def.pattern_text;
    marked += def.privilege_class != 0;
  }
  // MOVES is not in the 68010-class build, FSAVE and FRESTORE only in the one with the FPU.
  EXPECT_EQ(marked, KELB_FPU_68881 ? 15u : KELB_CPU_68020 ? 13u : 12u);
}

// Puts the processor into user mode with the stacks and vectors of the bench and registers that
// point into the recorded page 3, so that an operand access would be seen.
void EnterUserMode(CpuBench& bench) {
  for (uint32_t vector = 0; vector < 256; ++vector) {
    bench.Write32(vector * 4, CpuBench::kVectorStops + vector * 4);
    bench.Write32(CpuBench::kVectorStops + vector * 4, 0x4E722700);  // STOP #$2700
  }
  bench.SetSR(0x2700);
  bench.A(7) = kSsp;
  m68k_cpu.usp = kUsp;
  m68k_cpu.msp = CpuBench::kMasterStack;
  bench.SetSR(kUserSr);
  for (int n = 0; n < 8; ++n) bench.D(n) = 0x00030010 + n;
  for (int n = 0; n < 7; ++n) bench.A(n) = 0x00030100 + 0x100 * n;
  for (uint32_t offset = 0; offset < 16; offset += 4) bench.Write32(kUsp + offset, 0);
  bench.Accesses().clear();
}

// Every handler of the build, in user mode, with extension words that would make an absolute
// long address in page 3.
// Words that end on the illegal-instruction path (BKPT, CALLM, RTM, forms the FPU declines)
// are served in place, so that the run goes on.
TEST(PrivilegeTest, InUserModeExactlyThePrivilegedHandlersTakeVector8) {
  CpuBench bench;
  bench.RecordPages(3, 1);
  std::vector<uint16_t> origins(65536);
  m68k_decode_definition_table(m68k_instruction_defs, m68k_instruction_def_count, origins.data());
  m68k_share_handlers();
  const auto illegal_word = m68k_hooks.illegal_word;
  m68k_hooks.illegal_word = [] { return 1; };
  uint32_t privileged_handlers = 0;
  for (const m68k_handler_entry* entry = m68k_handler_list; entry->handler_fn; ++entry) {
    const uint32_t opcode = entry->base_opcode;
    const char* pattern = m68k_instruction_defs[origins[opcode]].pattern_text;
    SCOPED_TRACE(testing::Message() << std::hex << opcode << " " << pattern);
    EnterUserMode(bench);
    bench.LoadCode(kP, {static_cast<uint16_t>(opcode), 0x0003, 0x0000, 0x0003, 0x0000, 0x0003, 0x0000});
    bench.SetPC(kP);
    bench.Step();
    if (!Privileged(pattern)) {
      EXPECT_NE(bench.TakenVector(), 8);
      continue;
    }
    ++privileged_handlers;
    // Nothing of the instruction happened: no extension word read, no operand touched, no
    // register or flag changed, and the frame returns to the instruction itself.
    ASSERT_EQ(bench.TakenVector(), 8);
    EXPECT_EQ(bench.A(7), kSsp - 8);
    const StackedFrame frame = bench.FrameAt(kSsp - 8);
    EXPECT_EQ(frame.sr, kUserSr);
    EXPECT_EQ(frame.pc, kP);
    EXPECT_EQ(frame.format, 0x0020u);
    EXPECT_EQ(m68k_cpu.usp, kUsp);
    for (int n = 0; n < 8; ++n) EXPECT_EQ(bench.D(n), 0x00030010u + n);
    for (int n = 0; n < 7; ++n) EXPECT_EQ(bench.A(n), 0x00030100u + 0x100 * n);
    EXPECT_TRUE(bench.Accesses().empty());
  }
  m68k_hooks.illegal_word = illegal_word;
  EXPECT_EQ(privileged_handlers, kPrivilegedHandlers.here());
}

}  // namespace
