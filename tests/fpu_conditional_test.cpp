// The 68881's conditional instructions on kelb881: the 32 predicates over every combination of
// N, Z and NAN through FScc, FBcc, FDBcc and FTRAPcc, the instructions' own rules, and the state
// frames of FSAVE and FRESTORE.
#include <gtest/gtest.h>

#if KELB_FPU_68881

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "cpu_bench.h"
#include "fpu/fpu.h"

namespace {

constexpr uint32_t kP = 0x20000;

// The predicates as the 68881 defines them, on the three condition bits.
bool PredicateHolds(uint32_t predicate, bool n, bool z, bool nan) {
  switch (predicate & 15) {
    case 0: return false;
    case 1: return z;
    case 2: return !(nan || z || n);
    case 3: return z || !(nan || n);
    case 4: return n && !(nan || z);
    case 5: return z || (n && !nan);
    case 6: return !(nan || z);
    case 7: return !nan;
    case 8: return nan;
    case 9: return nan || z;
    case 10: return nan || !(n || z);
    case 11: return nan || z || !n;
    case 12: return nan || (n && !z);
    case 13: return nan || z || n;
    case 14: return !z;
    default: return true;
  }
}

uint32_t Fpsr(bool n, bool z, bool nan) {
  return (n ? kFpsrN : 0) | (z ? kFpsrZ : 0) | (nan ? kFpsrNan : 0) | kFpsrI;  // I is never tested
}

void Execute(CpuBench& bench, const std::vector<uint16_t>& words) {
  bench.LoadCode(kP, words);
  bench.SetPC(kP);
  bench.Step();
}

TEST(FpuConditionalTest, EveryPredicateOverEveryCombinationOfTheConditionBits) {
  CpuBench bench;
  for (uint32_t predicate = 0; predicate < 32; ++predicate) {
    for (uint32_t combination = 0; combination < 8; ++combination) {
      const bool n = combination & 1, z = combination & 2, nan = combination & 4;
      const bool holds = PredicateHolds(predicate, n, z, nan);
      const std::string what = "predicate " + std::to_string(predicate) + " N" + std::to_string(n) + " Z" +
                               std::to_string(z) + " NAN" + std::to_string(nan);
      m68k_cpu.fpsr = Fpsr(n, z, nan);
      EXPECT_EQ(fpu_condition(predicate), holds ? 1 : 0) << what;

      bench.D(0) = 0x12345678;
      Execute(bench, {0xF240, static_cast<uint16_t>(predicate)});  // FScc D0
      EXPECT_EQ(bench.D(0), holds ? 0x123456FFu : 0x12345600u) << what;
      EXPECT_EQ(bench.PC(), kP + 4) << what;

      Execute(bench, {static_cast<uint16_t>(0xF280 | predicate), 0x0100});  // FBcc.W
      EXPECT_EQ(bench.PC(), holds ? kP + 2 + 0x100 : kP + 4) << what;
      Execute(bench, {static_cast<uint16_t>(0xF2C0 | predicate), 0xFFFF, 0xFF00});  // FBcc.L
      EXPECT_EQ(bench.PC(), holds ? kP + 2 - 0x100 : kP + 6) << what;

      bench.D(1) = 0xABCD0005;
      Execute(bench, {0xF249, static_cast<uint16_t>(predicate), 0xFFF0});  // FDBcc D1
      EXPECT_EQ(bench.D(1), holds ? 0xABCD0005u : 0xABCD0004u) << what;
      EXPECT_EQ(bench.PC(), holds ? kP + 6 : kP + 4 - 0x10) << what;

      bench.A(7) = CpuBench::kSupervisorStack;
      Execute(bench, {0xF27C, static_cast<uint16_t>(predicate)});  // FTRAPcc
      EXPECT_EQ(bench.TakenVector(), holds ? 7 : -1) << what;
      if (!holds) {
        EXPECT_EQ(bench.PC(), kP + 4) << what;
      }
      EXPECT_EQ(m68k_cpu.fpsr, Fpsr(n, z, nan)) << what;  // nothing here changes the status
    }
  }
  EXPECT_EQ(fpu_condition(32), -1);
  EXPECT_EQ(fpu_condition(63), -1);
}

// After a comparison each predicate accepts the outcomes its four bits name: bit 0 equal, bit 1
// greater, bit 2 less, bit 3 unordered.
TEST(FpuConditionalTest, PredicatesAfterComparisonsAcceptTheOutcomesTheyName) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double d, s;
    uint32_t outcome_bit;
  } comparisons[] = {
      {1, 1, 1},     {-0.0, 0.0, 1}, {inf, inf, 1},  {2, 1, 2},    {inf, 1e308, 2},
      {1, 2, 4},     {-inf, -1, 4},  {nan, 1, 8},    {1, nan, 8},   {nan, nan, 8},
  };
  CpuBench bench;
  for (const auto& c : comparisons) {
    for (uint32_t predicate = 0; predicate < 32; ++predicate) {
      m68k_cpu.fp[0] = c.d;
      m68k_cpu.fp[1] = c.s;
      bench.D(2) = 0;
      bench.LoadCode(kP, {0xF200, 0x0438, 0xF242, static_cast<uint16_t>(predicate)});  // FCMP FP1,FP0; FScc D2
      bench.SetPC(kP);
      bench.Step();
      bench.Step();
      const bool accepted = (predicate & 15) & c.outcome_bit;
      EXPECT_EQ(bench.D(2), accepted ? 0xFFu : 0u) << c.d << " vs " << c.s << " predicate " << predicate;
    }
  }
}

TEST(FpuConditionalTest, BothNAndZSet) {
  m68k_cpu.fpsr = kFpsrN | kFpsrZ;
  for (uint32_t predicate : {28u, 12u, 4u, 20u}) EXPECT_EQ(fpu_condition(predicate), 0) << predicate;  // NGE ULT OLT LT
  for (uint32_t predicate : {5u, 21u, 13u, 29u}) EXPECT_EQ(fpu_condition(predicate), 1) << predicate;  // OLE LE ULE NGT
}

TEST(FpuConditionalTest, BranchesAndFnop) {
  CpuBench bench;
  m68k_cpu.fpsr = 0;
  Execute(bench, {0xF280, 0x0000});  // FNOP
  EXPECT_EQ(bench.PC(), kP + 4);
  Execute(bench, {0xF28F, 0x0006});  // FBT.W *+8
  EXPECT_EQ(bench.PC(), kP + 2 + 6);
  Execute(bench, {0xF2C0, 0x0000, 0x0100});  // FBF.L
  EXPECT_EQ(bench.PC(), kP + 6);
  Execute(bench, {0xF2CF, 0x0001, 0x0000});  // FBT.L far forward, outside the first 64 KB
  EXPECT_EQ(bench.PC(), kP + 2 + 0x10000);
}

TEST(FpuConditionalTest, DecrementAndBranchCounter) {
  CpuBench bench;
  bench.D(0) = 0x00010005;
  Execute(bench, {0xF248, 0x0000, 0xFFFC});  // FDBF D0: decrements and branches
  EXPECT_EQ(bench.D(0), 0x00010004u);
  EXPECT_EQ(bench.PC(), kP + 4 - 4);
  bench.D(0) = 0x00010000;
  Execute(bench, {0xF248, 0x0000, 0xFFFC});  // the low word runs out: falls through
  EXPECT_EQ(bench.D(0), 0x0001FFFFu);
  EXPECT_EQ(bench.PC(), kP + 6);
  bench.D(0) = 0x00010000;
  Execute(bench, {0xF248, 0x000F, 0xFFFC});  // FDBT: nothing changes
  EXPECT_EQ(bench.D(0), 0x00010000u);
  EXPECT_EQ(bench.PC(), kP + 6);
}

TEST(FpuConditionalTest, SetOnConditionInMemory) {
  CpuBench bench;
  m68k_cpu.fpsr = kFpsrZ;
  bench.D(1) = 0xAABBCC00;
  Execute(bench, {0xF241, 0x0001});  // FSEQ D1
  EXPECT_EQ(bench.D(1), 0xAABBCCFFu);
  bench.Write16(CpuBench::kSupervisorStack - 2, 0xEEEE);
  Execute(bench, {0xF267, 0x000E});  // FSNE -(A7): lowered by 2, 00 written there
  EXPECT_EQ(bench.A(7), CpuBench::kSupervisorStack - 2);
  EXPECT_EQ(bench.Read8(bench.A(7)), 0x00u);
  EXPECT_EQ(bench.Read8(bench.A(7) + 1), 0xEEu);
  bench.A(3) = 0x3000;
  Execute(bench, {0xF25B, 0x0001});  // FSEQ (A3)+
  EXPECT_EQ(bench.Read8(0x3000), 0xFFu);
  EXPECT_EQ(bench.A(3), 0x3001u);
  Execute(bench, {0xF25F, 0x0001});  // FSEQ (A7)+: A7 moves by 2
  EXPECT_EQ(bench.A(7), CpuBench::kSupervisorStack);
  Execute(bench, {0xF263, 0x0001});  // FSEQ -(A3)
  EXPECT_EQ(bench.A(3), 0x3000u);
  Execute(bench, {0xF26B, 0x0001, 0x0010});  // FSEQ (16,A3)
  EXPECT_EQ(bench.Read8(0x3010), 0xFFu);
  bench.D(4) = 2;
  Execute(bench, {0xF273, 0x0000, 0x4020});  // FSF (32,A3,D4.W)
  EXPECT_EQ(bench.Read8(0x3022), 0x00u);
  Execute(bench, {0xF278, 0x000F, 0x3100});  // FST abs.W
  EXPECT_EQ(bench.Read8(0x3100), 0xFFu);
  Execute(bench, {0xF279, 0x000F, 0x0001, 0x0000});  // FST abs.L
  EXPECT_EQ(bench.Read8(0x10000), 0xFFu);
  EXPECT_EQ(bench.PC(), kP + 8);
}

TEST(FpuConditionalTest, TrapOnConditionFrames) {
  CpuBench bench;
  m68k_cpu.fpsr = 0;
  Execute(bench, {0xF27A, 0x0001, 0x1234});  // FTRAPEQ.W with Z clear: continues after the operand
  EXPECT_EQ(bench.PC(), kP + 6);
  Execute(bench, {0xF27B, 0x0001, 0x1234, 0x5678});  // FTRAPEQ.L
  EXPECT_EQ(bench.PC(), kP + 8);
  Execute(bench, {0xF27C, 0x0001});  // FTRAPEQ
  EXPECT_EQ(bench.PC(), kP + 4);
  m68k_cpu.fpsr = kFpsrZ;
  bench.A(7) = CpuBench::kSupervisorStack;
  Execute(bench, {0xF27A, 0x0001, 0x1234});
  EXPECT_EQ(bench.TakenVector(), 7);
  const uint32_t frame = bench.A(7);
  EXPECT_EQ(bench.Read32(frame + 2), kP + 6);     // the return address is the next instruction
  EXPECT_EQ(bench.Read16(frame + 6), 0x201Cu);    // format 2, vector 7
  EXPECT_EQ(bench.Read32(frame + 8), kP);         // the instruction's own address
}

TEST(FpuConditionalTest, StateFrames) {
  CpuBench bench;
  const uint32_t stack = CpuBench::kSupervisorStack;
  for (uint32_t i = 0; i < 32; ++i) bench.Write32(stack - 32 + 4 * i, 0xEEEEEEEE);
  Execute(bench, {0xF327});  // FSAVE -(A7)
  EXPECT_EQ(bench.A(7), stack - 28);
  const uint32_t idle[7] = {0x1F180000, 0, 0, 0, 0, 0, 0x70000000};
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(bench.Read32(stack - 28 + 4 * i), idle[i]) << i;
  EXPECT_EQ(bench.Read32(stack - 32), 0xEEEEEEEEu);
  Execute(bench, {0xF35F});  // FRESTORE (A7)+
  EXPECT_EQ(bench.A(7), stack);

  bench.A(0) = 0x3000;
  Execute(bench, {0xF310});  // FSAVE (A0): upwards, the register stays
  EXPECT_EQ(bench.A(0), 0x3000u);
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(bench.Read32(0x3000 + 4 * i), idle[i]) << i;
  Execute(bench, {0xF328, 0x0100});  // FSAVE (256,A0)
  EXPECT_EQ(bench.Read32(0x3100), 0x1F180000u);
  EXPECT_EQ(bench.Read32(0x3118), 0x70000000u);

  // FRESTORE restores nothing and moves (An)+ past the frame its header describes.
  m68k_cpu.fp[3] = 2.5;
  m68k_cpu.fpsr = kFpsrN;
  m68k_cpu.fpcr = 0x30;
  const struct {
    uint32_t header;
    uint32_t bytes;
  } frames[] = {{0x00000000, 4}, {0x00180000, 4}, {0x1F180000, 28}, {0x1F380000, 60},
                {0x1FB40000, 184}, {0x1F200000, 4}, {0x01180000, 28}};
  for (const auto& frame : frames) {
    bench.A(2) = 0x4000;
    bench.Write32(0x4000, frame.header);
    Execute(bench, {0xF35A});  // FRESTORE (A2)+
    EXPECT_EQ(bench.A(2), 0x4000 + frame.bytes) << std::hex << frame.header;
  }
  Execute(bench, {0xF36A, 0x0010});  // FRESTORE (16,A2): the register stays
  EXPECT_EQ(bench.A(2), 0x4000u + 28);
  Execute(bench, {0xF37A, 0x0010});  // FRESTORE (d16,PC)
  EXPECT_EQ(bench.PC(), kP + 4);
  EXPECT_EQ(m68k_cpu.fp[3], 2.5);
  EXPECT_EQ(m68k_cpu.fpsr, kFpsrN);
  EXPECT_EQ(m68k_cpu.fpcr, 0x30u);
}

TEST(FpuConditionalTest, StateFramesArePrivileged) {
  for (const std::vector<uint16_t>& words : {std::vector<uint16_t>{0xF327}, std::vector<uint16_t>{0xF35F},
                                             std::vector<uint16_t>{0xF328, 0x0010}}) {
    CpuBench bench;
    bench.SetSR(0x0000);  // user mode
    bench.A(0) = 0x3000;
    const uint32_t user_stack = bench.A(7);
    Execute(bench, words);
    EXPECT_EQ(bench.TakenVector(), 8) << std::hex << words[0];
    EXPECT_EQ(bench.Read32(bench.A(7) + 2), kP) << std::hex << words[0];  // the PC at the opcode
    EXPECT_EQ(m68k_cpu.usp, user_stack);
    EXPECT_EQ(bench.Read32(0x3010), 0u);
  }
}

// A predicate of 32 or more ends the program with the illegal-instruction message at the
// instruction's address.
TEST(FpuConditionalDeathTest, PredicatesAbove31EndTheProgram) {
  const std::vector<std::vector<uint16_t>> cases = {
      {0xF240, 0x0020}, {0xF250, 0x003F}, {0xF248, 0x0020, 0x0000}, {0xF27A, 0x0030, 0x0000},
      {0xF27C, 0x0020}, {0xF2A0, 0x0000}, {0xF2FF, 0x0000, 0x0000},
  };
  for (const std::vector<uint16_t>& words : cases) {
    CpuBench bench;
    bench.LoadCode(kP, words);
    bench.SetPC(kP);
    char message[64];
    std::snprintf(message, sizeof message, "Kelb: Illegal instruction: %04x at 00020000\n", words[0]);
    EXPECT_EXIT(bench.Step(), testing::KilledBySignal(SIGUSR2), message);
  }
}

}  // namespace

#endif  // KELB_FPU_68881
