// Decimal arithmetic: ABCD, SBCD and NBCD over every pair of valid decimal bytes against
// decimal arithmetic, the fixed results for invalid digits and the V rule in a table, the
// memory forms with their byte steps, and PACK and UNPK.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cpu_bench.h"

namespace {

// Runs labelled decimal snippets on a bench that each fixture test loads afresh, and compares
// registers, flags and the order of memory accesses. For valid digits the expected byte is plain
// integer arithmetic modulo 100 converted by ToBcd, which takes 0 to 99 and turns 47 into 0x47,
// while ExpectedCcr derives the flags. Bytes with invalid digits have no such model and are
// compared with tabled results. The memory tests run several snippets on one bench, so they empty
// the access log before a run whose accesses they compare. A build flag selects between the PACK
// and UNPK tests and a death test for the same opcodes.
uint32_t ToBcd(int value) { return static_cast<uint32_t>((value / 10) << 4 | (value % 10)); }

// Negation is a separate case from subtraction because its V flag follows another rule in
// ExpectedCcr.
enum class Op { kAdd, kSub, kNeg };

// The decimal result and its flags, from ordinary arithmetic on the two numbers. V follows the
// bits of the bytes: the operands' top bits differ and the result's differs from D's; NBCD
// keeps V, and every form only clears Z.
uint32_t ExpectedCcr(Op op, uint32_t d, uint32_t s, uint32_t r, bool carry, uint32_t ccr_in) {
  // Carry sets X and C together. A zero result passes the incoming Z through and any other clears
  // it, so a chain of bytes ends with Z set only if it was set at the start and all the bytes were
  // zero.
  uint32_t ccr = (carry ? kX | kC : 0) | (r & 0x80 ? kN : 0) | (r == 0 ? ccr_in & kZ : 0);
  if (op == Op::kNeg) return ccr | (ccr_in & kV);
  // For 0x80 - 0x01 = 0x79, s^d is 0x81 and r^d is 0xF9; both have bit 7 set, so V is set. For
  // 0x45 + 0x38 = 0x83, s^d is 0x7D, so V stays clear although the sign changed.
  return ccr | ((((s ^ d) & (r ^ d)) & 0x80) ? kV : 0);
}

// GoogleTest builds a new fixture object for each test, so memory, registers and the access log do
// not carry over between tests.
class DecimalTest : public ::testing::Test {
 protected:
  void SetUp() override { bench.Load(GuestProgram::Get("decimal")); }
  CpuBench bench;
};

TEST_F(DecimalTest, EveryValidPairAgainstDecimalArithmetic) {
  // The addresses are looked up once, ahead of a loop that runs 40,000 instructions.
  const uint32_t add = bench.program()->Address("abcd_reg");
  const uint32_t sub = bench.program()->Address("sbcd_reg");
  // Mismatches are counted instead of asserted one by one, so a broken digit rule prints at most
  // eight lines and not thousands.
  int mismatches = 0;
  std::ostringstream report;
  for (int x = 0; x < 2; ++x)
    for (int a = 0; a < 100; ++a)
      for (int b = 0; b < 100; ++b) {
        const uint32_t d = ToBcd(a), s = ToBcd(b);
        // The incoming flags vary with the operands in place of further loops. With a = 1, b = 0
        // and x = 0 the sum is odd, which sets Z, and a * 3 + b is 3, whose bit 1 sets V, N and C.
        const uint32_t ccr_in = (x ? kX : 0) | (((a + b) & 1) ? kZ : 0) | (((a * 3 + b) & 2) ? kV | kN | kC : 0);
        for (Op op : {Op::kAdd, Op::kSub}) {
          const int exact = op == Op::kAdd ? a + b + x : a - b - x;
          // The difference can be as low as 0 - 99 - 1 = -100, and a C++ remainder of a negative
          // number is not positive, so 100 is added first. That case gives 0 with a borrow; 99 +
          // 99 + 1 = 199 gives 99 with a carry.
          const uint32_t r = ToBcd((exact + 100) % 100);
          const bool carry = op == Op::kAdd ? exact >= 100 : exact < 0;
          // The upper three bytes hold a pattern because the instruction may change the low byte
          // alone.
          bench.D(0) = 0xABCDEF00u | d;
          bench.D(1) = 0x12345600u | s;
          bench.SetCCR(ccr_in);
          bench.RunFrom(op == Op::kAdd ? add : sub);
          const uint32_t want_ccr = ExpectedCcr(op, d, s, r, carry, ccr_in);
          if (bench.D(0) == (0xABCDEF00u | r) && bench.CCR() == want_ccr) continue;
          if (++mismatches <= 8)
            report << std::hex << (op == Op::kAdd ? "abcd " : "sbcd ") << d << "," << s << " x" << x << ": D0 " << bench.D(0)
                   << " CCR " << bench.CCR() << " (want " << r << " CCR " << want_ccr << ")\n";
        }
      }
  EXPECT_EQ(mismatches, 0) << report.str();
}

TEST_F(DecimalTest, NegateEveryValidByte) {
  for (int x = 0; x < 2; ++x)
    for (int a = 0; a < 100; ++a)
      for (uint32_t ccr_rest : {0u, kZ | kV, kN | kC}) {
        const uint32_t ccr_in = ccr_rest | (x ? kX : 0);
        // NBCD computes 0 - a - X. Zero with X clear gives 0 and no borrow, zero with X set gives
        // 99 and a borrow, and 99 with X set gives 0 with a borrow.
        const int exact = -a - x;
        const uint32_t r = ToBcd((exact + 100) % 100);
        bench.D(0) = 0x5555AA00u | ToBcd(a);
        bench.SetCCR(ccr_in);
        bench.Run("nbcd_reg");
        EXPECT_EQ(bench.D(0), 0x5555AA00u | r) << a << " x" << x;
        // The 0 passed for d has no effect, since the negate case returns before V is derived from
        // the operands.
        EXPECT_EQ(bench.CCR(), ExpectedCcr(Op::kNeg, 0, ToBcd(a), r, exact < 0, ccr_in)) << a << " x" << x;
      }
}

// Results that the digit correction gives for bytes that are not decimal, and the cases where
// the carry, Z and V rules matter most.
TEST_F(DecimalTest, InvalidDigitsAndFlagRulesInATable) {
  // d is the destination in D0 and s the source in D1. 0x0F + 0x0F is 0x1E, and the low digit's
  // correction of 6 makes it 0x24. 0x9A + 0 becomes 0xA0 after that correction, then the tens
  // digit is corrected as well, giving 0x00 with a carry.
  const struct {
    const char* label;
    uint32_t d, s, ccr_in;
    uint32_t want, want_ccr;
  } cases[] = {
      {"abcd_reg", 0x45, 0x38, kZ, 0x83, kN},
      {"abcd_reg", 0x99, 0x01, kZ, 0x00, kX | kZ | kV | kC},
      {"abcd_reg", 0x99, 0x01, 0, 0x00, kX | kV | kC},
      {"abcd_reg", 0xFF, 0xFF, kX, 0x05, 0},  // bits 8-4 of the corrected sum 0x205 are clear
      {"abcd_reg", 0x0A, 0x00, 0, 0x10, 0},
      {"abcd_reg", 0x9A, 0x00, 0, 0x00, kX | kV | kC},
      {"abcd_reg", 0xF0, 0x00, 0, 0x50, kX | kV | kC},
      {"abcd_reg", 0x0F, 0x0F, 0, 0x24, 0},
      {"abcd_reg", 0xFF, 0x01, 0, 0x66, kX | kV | kC},
      {"abcd_reg", 0x99, 0x99, kX | kV, 0x99, kX | kN | kC},
      {"sbcd_reg", 0x00, 0x01, 0, 0x99, kX | kN | kC},
      {"sbcd_reg", 0x10, 0x01, kN | kC, 0x09, 0},
      {"sbcd_reg", 0x0F, 0x00, 0, 0x99, kX | kN | kC},  // the low digit's correction borrows from the tens
      {"sbcd_reg", 0xA0, 0x00, 0, 0x40, kX | kV | kC},
      {"sbcd_reg", 0x00, 0x0A, 0, 0x90, kX | kN | kC},
      {"sbcd_reg", 0xFF, 0xFF, kX | kZ, 0x99, kX | kN | kC},
      {"sbcd_reg", 0x80, 0x01, 0, 0x79, kV},
      {"sbcd_reg", 0x00, 0xFF, 0, 0xAB, kX | kN | kV | kC},
      {"nbcd_reg", 0x00, 0, kZ | kV, 0x00, kZ | kV},
      {"nbcd_reg", 0x00, 0, kX | kZ, 0x99, kX | kN | kC},
      {"nbcd_reg", 0x50, 0, 0, 0x50, kX | kC},
      {"nbcd_reg", 0x01, 0, kV, 0x99, kX | kN | kV | kC},
      {"nbcd_reg", 0x0A, 0, 0, 0x90, kX | kN | kC},
      {"nbcd_reg", 0xFF, 0, 0, 0xAB, kX | kN | kC},
      {"nbcd_reg", 0xF0, 0, 0, 0xB0, kX | kN | kC},
  };
  for (const auto& c : cases) {
    // The label repeats across rows, so the trace adds both operands to tell a failing row apart.
    SCOPED_TRACE(::testing::Message() << c.label << std::hex << " d=" << c.d << " s=" << c.s);
    bench.D(0) = 0x77777700u | c.d;
    bench.D(1) = c.s;
    bench.SetCCR(c.ccr_in);
    bench.Run(c.label);
    EXPECT_EQ(bench.D(0), 0x77777700u | c.want) << std::hex << bench.D(0);
    EXPECT_EQ(bench.CCR(), c.want_ccr) << std::hex << bench.CCR();
  }
}

TEST_F(DecimalTest, MemoryFormsStepBeforeEachRead) {
  // The recorded range has to include the addresses around 0x20000 used below, or the access
  // comparisons would have nothing to compare.
  bench.RecordPages(2, 1);
  bench.A(7) = 0x20100;  // A7 steps by 2 for each byte
  bench.Write8(0x200FE, 0x38);
  bench.Write8(0x200FC, 0x45);
  // X takes part in the sum, so it must be clear for 45 + 38 to give 83.
  bench.SetCCR(0);
  bench.Run("abcd_mem_a7");
  EXPECT_EQ(bench.A(7), 0x200FCu);
  EXPECT_EQ(bench.Read8(0x200FC), 0x83u);
  // The source is read first, then the destination, and the result goes back to the destination's
  // address.
  const std::vector<MemoryAccess> add_order = {
      {0x200FE, 1, false, 0x38}, {0x200FC, 1, false, 0x45}, {0x200FC, 1, true, 0x83}};
  EXPECT_EQ(bench.Accesses(), add_order);

  // Drops the accesses of the previous run, so the next comparison covers one instruction.
  bench.Accesses().clear();
  bench.A(0) = 0x20011;
  bench.A(1) = 0x20021;
  bench.Write8(0x20010, 0x01);
  bench.Write8(0x20020, 0x00);
  // With X set the result is 0 - 1 - 1 = -2, which is 98 with a borrow.
  bench.SetCCR(kX);
  bench.Run("sbcd_mem");
  EXPECT_EQ(bench.A(0), 0x20010u);
  EXPECT_EQ(bench.A(1), 0x20020u);
  EXPECT_EQ(bench.Read8(0x20020), 0x98u);
  EXPECT_EQ(bench.CCR(), kX | kN | kC);
  const std::vector<MemoryAccess> sub_order = {
      {0x20010, 1, false, 0x01}, {0x20020, 1, false, 0x00}, {0x20020, 1, true, 0x98}};
  EXPECT_EQ(bench.Accesses(), sub_order);

  bench.A(0) = 0x20032;  // one register: D is the byte below S
  bench.Write8(0x20031, 0x25);
  bench.Write8(0x20030, 0x50);
  bench.SetCCR(0);
  // Both operands step A0, so it drops by 2 in all: 25 is read at 0x20031, then 50 at 0x20030, and
  // the difference 25 replaces the 50.
  bench.Run("sbcd_mem_same");
  EXPECT_EQ(bench.A(0), 0x20030u);
  EXPECT_EQ(bench.Read8(0x20030), 0x25u);

  bench.Accesses().clear();
  bench.A(0) = 0x20040;
  bench.Write8(0x20040, 0x01);
  bench.SetCCR(0);
  bench.Run("nbcd_postinc");
  // The byte is read and written at one address, and A0 moves once, not once per access.
  EXPECT_EQ(bench.A(0), 0x20041u);
  const std::vector<MemoryAccess> negate_rmw = {{0x20040, 1, false, 0x01}, {0x20040, 1, true, 0x99}};
  EXPECT_EQ(bench.Accesses(), negate_rmw);

  bench.A(0) = 0x20050;
  bench.Write8(0x20052, 0x00);
  // X makes negating zero give 99, so the incoming Z must be cleared.
  bench.SetCCR(kX | kZ);
  bench.Run("nbcd_d16");
  EXPECT_EQ(bench.Read8(0x20052), 0x99u);
  EXPECT_EQ(bench.CCR(), kX | kN | kC);
}

// Every mode of NBCD in a row; X carries the borrow from one to the next.
TEST_F(DecimalTest, NegateInEveryMode) {
  for (uint32_t i = 0; i < 6; ++i) bench.Write8(0x3000 + i, 0x01);
  bench.A(0) = 0x3000;
  bench.D(0) = 0x01;
  bench.D(2) = 2;
  bench.SetCCR(0);
  bench.Run("nbcd_operands");
  EXPECT_EQ(bench.D(0), 0x99u);
  // Negating D0 first turns 01 into 99 and sets X, so each following byte becomes 0 - 1 - 1, or
  // 98. The byte at offset 2 is not an operand and must still be 01.
  const uint32_t want[] = {0x98, 0x98, 0x01, 0x98, 0x98, 0x98};
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(bench.Read8(0x3000 + i), want[i]) << i;
  // The increments and decrements along the way must cancel out.
  EXPECT_EQ(bench.A(0), 0x3000u);
  EXPECT_EQ(bench.CCR(), kX | kN | kC);
}

#if KELB_CPU_68020

TEST_F(DecimalTest, PackAndUnpackRegisters) {
  // PACK adds the adjustment to the low word of D0 and keeps bits 11-8 and 3-0: 0x3132 + 0xCFD0
  // wraps to 0x0102, which packs to 0x12. UNPK spreads the digits first and then adds: 0x12
  // becomes 0x0102, and 0x3030 makes it 0x3132.
  const struct {
    const char* label;
    uint16_t adjustment;
    uint32_t d0, d1;
    uint32_t want_d1;
  } cases[] = {
      {"pack_reg", 0xCFD0, 0xFFFF3132, 0xAAAAAAAA, 0xAAAAAA12},
      {"pack_reg", 0x0001, 0x0000FFFF, 0x00000000, 0x00000000},  // the adjusted word wraps to 0
      {"pack_reg", 0x0000, 0x12345678, 0x11111111, 0x11111168},
      {"unpk_reg", 0x3030, 0xFFFFFF12, 0xBBBBBBBB, 0xBBBB3132},
      {"unpk_reg", 0xF7F7, 0x00000099, 0x00000000, 0x00000100},  // 0x0909 + 0xF7F7 wraps
      {"unpk_reg", 0x0000, 0x000000AB, 0xFFFFFFFF, 0xFFFF0A0B},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.label << std::hex << " adj=" << c.adjustment << " d0=" << c.d0);
    // The adjustment is the word after the opcode, so it is patched into the loaded code before
    // the run. The patch stays in memory, and each row therefore has to write its own.
    bench.Write16(bench.program()->Address(c.label) + 2, c.adjustment);
    bench.D(0) = c.d0;
    bench.D(1) = c.d1;
    bench.SetCCR(kX | kZ | kV);
    bench.Run(c.label);
    EXPECT_EQ(bench.D(1), c.want_d1) << std::hex << bench.D(1);
    EXPECT_EQ(bench.D(0), c.d0);
    EXPECT_EQ(bench.CCR(), kX | kZ | kV) << "no flag changes";
  }
}

// Checks the predecrement forms, where PACK reads two bytes for one written and UNPK does the
// reverse, so the two address registers move by different amounts.
TEST_F(DecimalTest, PackAndUnpackMemory) {
  bench.RecordPages(2, 1);
  bench.A(0) = 0x20010;
  bench.A(1) = 0x20020;
  bench.Write8(0x2000E, 0x03);
  bench.Write8(0x2000F, 0x04);
  bench.Run("pack_mem");
  EXPECT_EQ(bench.A(0), 0x2000Eu);
  EXPECT_EQ(bench.A(1), 0x2001Fu);
  // The byte at the higher address is read first and is the low half of the word: 04 and then 03
  // form 0x0304, which packs to 0x34.
  const std::vector<MemoryAccess> pack_order = {
      {0x2000F, 1, false, 0x04}, {0x2000E, 1, false, 0x03}, {0x2001F, 1, true, 0x34}};
  EXPECT_EQ(bench.Accesses(), pack_order);

  bench.Accesses().clear();
  bench.A(0) = 0x20030;
  bench.A(1) = 0x20040;
  bench.Write8(0x2002F, 0x12);
  bench.Run("unpk_mem");
  EXPECT_EQ(bench.A(0), 0x2002Fu);
  EXPECT_EQ(bench.A(1), 0x2003Eu);
  // The low digit is written first, at the higher address, so the two bytes lie in memory as the
  // big-endian word 0x0102.
  const std::vector<MemoryAccess> unpack_order = {
      {0x2002F, 1, false, 0x12}, {0x2003F, 1, true, 0x02}, {0x2003E, 1, true, 0x01}};
  EXPECT_EQ(bench.Accesses(), unpack_order);

  bench.Accesses().clear();
  bench.A(7) = 0x20100;  // A7 steps by 2 for every byte
  bench.Write8(0x200FE, 0x05);
  bench.Write8(0x200FC, 0x09);
  bench.Run("pack_mem_a7");
  // A7 serves both operands, so the two reads and the write lower it by 3 * 2 = 6.
  EXPECT_EQ(bench.A(7), 0x200FAu);
  const std::vector<MemoryAccess> pack_a7 = {
      {0x200FE, 1, false, 0x05}, {0x200FC, 1, false, 0x09}, {0x200FA, 1, true, 0x95}};
  EXPECT_EQ(bench.Accesses(), pack_a7);

  bench.Accesses().clear();
  bench.A(7) = 0x20200;
  bench.Write8(0x201FE, 0x47);
  bench.Run("unpk_mem_a7");
  EXPECT_EQ(bench.A(7), 0x201FAu);
  // The digits 4 and 7 spread to 0x0407, and the adjustment of 0x3030 makes that 0x3437, written
  // low byte first.
  const std::vector<MemoryAccess> unpack_a7 = {
      {0x201FE, 1, false, 0x47}, {0x201FC, 1, true, 0x37}, {0x201FA, 1, true, 0x34}};
  EXPECT_EQ(bench.Accesses(), unpack_a7);
}

#else

// The 68010-class build has no PACK or UNPK: their opcodes end the program.
TEST(DecimalDeathTest, PackAndUnpackAreIllegalWithoutThe68020) {
  // The four opcodes are PACK and UNPK, each in its register form and its memory form.
  for (uint16_t opcode : {0x8340, 0x8348, 0x8380, 0x8388}) {
    // The block runs in a child process, so the signal that ends it does not stop the test
    // program. The trailing STOP lets a build that accepts the opcode finish normally, which fails
    // the expectation.
    EXPECT_EXIT(
        {
          CpuBench bench;
          bench.A(0) = bench.A(1) = 0x3000;
          bench.LoadCode(0x2000, {opcode, 0x0000, 0x4E72, 0x2700});
          bench.RunFrom(0x2000);
        },
        testing::KilledBySignal(SIGUSR2), "Kelb: Illegal instruction");
  }
}

#endif

}  // namespace
