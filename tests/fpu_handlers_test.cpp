// The F-line slots of the handler table: in kelb881 the 40 floating-point handlers serve exactly
// the opcodes of their forms, and every other F-line opcode keeps the illegal-instruction path;
// kelb020 and kelb000 have no F-line handler at all.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <set>

#include "cpu/m68k.h"
#include "cpu_bench.h"

namespace {

// The F-line opcodes of the 68881's forms: base opcodes whose register field (bits 2-0) varies
// are listed with all eight registers.
std::set<uint32_t> FloatingPointOpcodes() {
  std::set<uint32_t> opcodes;
  const auto with_registers = [&opcodes](std::initializer_list<uint32_t> bases) {
    for (uint32_t base : bases)
      for (uint32_t reg = 0; reg < 8; ++reg) opcodes.insert(base | reg);
  };
  const auto alone = [&opcodes](std::initializer_list<uint32_t> list) { opcodes.insert(list); };
  with_registers({0xF200, 0xF208, 0xF210, 0xF218, 0xF220, 0xF228, 0xF230});  // general class
  alone({0xF238, 0xF239, 0xF23A, 0xF23B, 0xF23C});
  with_registers({0xF240, 0xF248, 0xF250, 0xF258, 0xF260, 0xF268, 0xF270});  // FScc, FDBcc
  alone({0xF278, 0xF279, 0xF27A, 0xF27B, 0xF27C});                           // FScc, FTRAPcc
  for (uint32_t opcode = 0xF280; opcode <= 0xF2FF; ++opcode) opcodes.insert(opcode);  // FBcc
  with_registers({0xF310, 0xF320, 0xF328, 0xF330});  // FSAVE
  alone({0xF338, 0xF339});
  with_registers({0xF350, 0xF358, 0xF368, 0xF370});  // FRESTORE
  alone({0xF378, 0xF379, 0xF37A, 0xF37B});
  return opcodes;
}

TEST(FpuHandlersTest, FLineSlotsOfTheTable) {
  CpuBench bench;  // builds the table
  const std::set<uint32_t> expected = KELB_FPU_68881 ? FloatingPointOpcodes() : std::set<uint32_t>{};
  std::set<m68k_handler> handlers;
  for (uint32_t opcode = 0xF000; opcode <= 0xFFFF; ++opcode) {
    const bool has_handler = m68k_handler_table[opcode] != m68k_illegal_opcode;
    EXPECT_EQ(has_handler, expected.count(opcode) == 1) << std::hex << opcode;
    if (has_handler) handlers.insert(m68k_handler_table[opcode]);
  }
  EXPECT_EQ(handlers.size(), KELB_FPU_68881 ? 40u : 0u);
}

#if !KELB_FPU_68881
// Without the floating-point unit every F-line word ends the program as an illegal instruction.
TEST(FpuHandlersDeathTest, FLineWordsAreIllegalWithoutTheFloatingPointUnit) {
  for (uint32_t opcode : {0xF200u, 0xF280u, 0xF327u, 0xF000u, 0xFFFFu}) {
    CpuBench bench;
    bench.LoadCode(0x1000, {static_cast<uint16_t>(opcode), 0x0000, 0x0000});
    bench.SetPC(0x1000);
    char message[64];
    std::snprintf(message, sizeof message, "Kelb: Illegal instruction: %04x at 00001000\n", opcode);
    EXPECT_EXIT(bench.Step(), testing::KilledBySignal(SIGUSR2), message);
  }
}
#endif

}  // namespace
