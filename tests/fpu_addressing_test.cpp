// Every addressing mode of a floating-point operand in every memory format, read by FMOVE into a
// register and written by FMOVE out of one: the address each mode gives, the step of (An)+ and
// -(An) by the format's size (a byte moves A7 by 2), the extension words the PC moves past, and
// the immediate operand, which is read from and written over the instruction's own words.
#include <gtest/gtest.h>

#if KELB_FPU_68881

#include <cstdint>
#include <vector>

#include "cpu_bench.h"
#include "fpu/fpu.h"

namespace {

constexpr uint32_t kP = 0x20000;
constexpr uint32_t kA2 = 0x3000;
constexpr uint32_t kD3 = 4;

// The value -2 in each format, as the bytes at the operand's address.
const std::vector<uint8_t> kMinusTwo[7] = {
    {0xFF, 0xFF, 0xFF, 0xFE},                                                  // L
    {0xC0, 0x00, 0x00, 0x00},                                                  // S
    {0xC0, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // X
    {0x80, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // P
    {0xFF, 0xFE},                                                              // W
    {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},                          // D
    {0xFE},                                                                    // B
};
const char* const kFormatNames[7] = {"L", "S", "X", "P", "W", "D", "B"};

enum class Step { kNone, kPost, kPre };

struct ModeCase {
  const char* what;
  uint16_t ea;                    // the opcode's mode and register fields
  std::vector<uint16_t> words;    // the extension words of the address
  int reg;                        // the address register that may step, or -1
  Step step;
  uint32_t base;                  // the address before any step
  bool immediate = false;
};

const ModeCase kModes[] = {
    {"(A2)", 0x12, {}, 2, Step::kNone, kA2},
    {"(A2)+", 0x1A, {}, 2, Step::kPost, kA2},
    {"(A7)+", 0x1F, {}, 7, Step::kPost, CpuBench::kSupervisorStack},
    {"-(A2)", 0x22, {}, 2, Step::kPre, kA2},
    {"-(A7)", 0x27, {}, 7, Step::kPre, CpuBench::kSupervisorStack},
    {"(d16,A2)", 0x2A, {0xFFF0}, 2, Step::kNone, kA2 - 16},
    {"(d8,A2,D3.W*2)", 0x32, {0x3210}, 2, Step::kNone, kA2 + 0x10 + 2 * kD3},
    {"(bd.L,A2,D3.L) full format", 0x32, {0x3930, 0x0000, 0x1000}, 2, Step::kNone, kA2 + 0x1000 + kD3},
    {"abs.W", 0x38, {0x3100}, -1, Step::kNone, 0x3100},
    {"abs.W sign-extended", 0x38, {0x8000}, -1, Step::kNone, 0xFFFF8000},
    {"abs.L", 0x39, {0x0001, 0x2000}, -1, Step::kNone, 0x12000},
    {"(d16,PC)", 0x3A, {0x0100}, -1, Step::kNone, kP + 4 + 0x100},
    {"(d8,PC,D3.W)", 0x3B, {0x3008}, -1, Step::kNone, kP + 4 + 8 + kD3},
    {"immediate", 0x3C, {}, -1, Step::kNone, kP + 4, true},
};

uint32_t SizeOf(uint32_t format, int reg) { return (reg == 7 ? fpu_format_size_a7 : fpu_format_size)[format]; }

struct Expected {
  uint32_t address;   // where the operand lies
  uint32_t reg_after; // the address register after the instruction
  uint32_t pc_after;
};

Expected ExpectedFor(const ModeCase& mode, uint32_t format) {
  const uint32_t size = SizeOf(format, mode.reg);
  const uint32_t words_end = kP + 4 + 2 * static_cast<uint32_t>(mode.words.size());
  if (mode.immediate)
    return {format == kFormatByte ? kP + 5 : kP + 4, 0, words_end + fpu_format_size_a7[format]};
  const uint32_t address = mode.step == Step::kPre ? mode.base - size : mode.base;
  const uint32_t initial = mode.reg == 7 ? CpuBench::kSupervisorStack : kA2;
  const uint32_t reg_after = mode.step == Step::kPost ? initial + size : mode.step == Step::kPre ? initial - size : initial;
  return {address, reg_after, words_end};
}

void SetUpRegisters(CpuBench& bench) {
  bench.A(2) = kA2;
  bench.A(7) = CpuBench::kSupervisorStack;
  bench.D(3) = kD3;
}

// The instruction: opcode, extension word, the address's words, and the room of an immediate.
std::vector<uint16_t> Instruction(const ModeCase& mode, uint16_t extension, uint32_t format, uint16_t filler) {
  std::vector<uint16_t> words = {static_cast<uint16_t>(0xF200 | mode.ea), extension};
  words.insert(words.end(), mode.words.begin(), mode.words.end());
  if (mode.immediate)
    for (uint32_t i = 0; i < fpu_format_size_a7[format] / 2; ++i) words.push_back(filler);
  return words;
}

void Fill(CpuBench& bench, uint32_t address, uint32_t bytes, uint8_t value) {
  for (uint32_t i = 0; i < bytes; ++i) bench.Write8(address + i, value);
}

TEST(FpuAddressingTest, EveryModeReadsEveryFormat) {
  for (const ModeCase& mode : kModes) {
    for (uint32_t format = 0; format < 7; ++format) {
      CpuBench bench;
      SetUpRegisters(bench);
      const Expected expected = ExpectedFor(mode, format);
      bench.LoadCode(kP, Instruction(mode, static_cast<uint16_t>(0x4000 | format << 10 | 4 << 7), format, 0));
      for (size_t i = 0; i < kMinusTwo[format].size(); ++i)
        bench.Write8(expected.address + static_cast<uint32_t>(i), kMinusTwo[format][i]);
      m68k_cpu.fp[4] = 0;
      bench.SetPC(kP);
      bench.Step();
      const std::string what = std::string(mode.what) + " " + kFormatNames[format];
      EXPECT_EQ(m68k_cpu.fp[4], -2.0) << what;
      EXPECT_EQ(m68k_cpu.fpsr, kFpsrN) << what;
      EXPECT_EQ(bench.PC(), expected.pc_after) << what;
      EXPECT_EQ(bench.A(2), mode.reg == 2 ? expected.reg_after : kA2) << what;
      EXPECT_EQ(bench.A(7), mode.reg == 7 ? expected.reg_after : CpuBench::kSupervisorStack) << what;
    }
  }
}

TEST(FpuAddressingTest, EveryModeWritesEveryFormat) {
  for (const ModeCase& mode : kModes) {
    for (uint32_t format = 0; format < 7; ++format) {
      CpuBench bench;
      SetUpRegisters(bench);
      const Expected expected = ExpectedFor(mode, format);
      Fill(bench, expected.address - 4, 24, 0xAA);
      bench.LoadCode(kP, Instruction(mode, static_cast<uint16_t>(0x6000 | format << 10 | 4 << 7), format, 0xAAAA));
      m68k_cpu.fp[4] = -2.0;
      m68k_cpu.fpsr = 0x0F000000;
      bench.SetPC(kP);
      bench.Step();
      const std::string what = std::string(mode.what) + " " + kFormatNames[format];
      const uint32_t size = static_cast<uint32_t>(kMinusTwo[format].size());
      for (uint32_t i = 0; i < size; ++i)
        EXPECT_EQ(bench.Read8(expected.address + i), kMinusTwo[format][i]) << what << " byte " << i;
      if (!mode.immediate || format == kFormatByte) {
        EXPECT_EQ(bench.Read8(expected.address - 1), 0xAAu) << what;
      }
      EXPECT_EQ(bench.Read8(expected.address + size), 0xAAu) << what;
      EXPECT_EQ(m68k_cpu.fpsr, 0x0F000000u) << what;  // a move to memory sets no status bit
      EXPECT_EQ(bench.PC(), expected.pc_after) << what;
      EXPECT_EQ(bench.A(2), mode.reg == 2 ? expected.reg_after : kA2) << what;
      EXPECT_EQ(bench.A(7), mode.reg == 7 ? expected.reg_after : CpuBench::kSupervisorStack) << what;
    }
  }
}

// Two operands of one instruction: the source's extension words come first, and an immediate
// lies after them.
TEST(FpuAddressingTest, ImmediateOfAnOperationFollowsTheExtensionWord) {
  CpuBench bench;
  m68k_cpu.fp[6] = 1.5;
  // FADD.D #2.25,FP6, then FMUL.W #-4,FP6
  bench.LoadCode(kP, {0xF23C, 0x5722, 0x4002, 0x0000, 0x0000, 0x0000, 0xF23C, 0x5323, 0xFFFC});
  bench.SetPC(kP);
  bench.Step();
  EXPECT_EQ(m68k_cpu.fp[6], 3.75);
  EXPECT_EQ(bench.PC(), kP + 12);
  bench.Step();
  EXPECT_EQ(m68k_cpu.fp[6], -15.0);
  EXPECT_EQ(m68k_cpu.fpsr, kFpsrN);
  EXPECT_EQ(bench.PC(), kP + 18);
}

}  // namespace

#endif  // KELB_FPU_68881
