// Multiply and divide: the word forms and the 68020 long forms over grids of edge values
// against 64-bit arithmetic, the overflow rule, and the zero-divisor exception with its frame.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "cpu_bench.h"

namespace {

// The number also fixes the frame's vector offset: four bytes a vector gives 5 * 4 = 0x14.
constexpr uint32_t kDivideByZeroVector = 5;

// googletest builds a new fixture, and so a new bench, for each test; within one test the same
// bench serves every run. A test therefore sets the registers its next run depends on, and must
// put A7 back before it expects a second exception frame.
class MultiplyDivideTest : public ::testing::Test {
 protected:
  // The guest code has to be loaded before a test body runs, since the bodies start it by label.
  void SetUp() override { bench.Load(GuestProgram::Get("multiply_divide")); }

  // The format-2 frame of the zero divisor, checked on the supervisor stack.
  void ExpectZeroDivideFrame(uint32_t sr_before, const std::string& label, uint32_t length) {
    // The label must stand directly on the division's opcode: the address serves both as the
    // faulting instruction and as the base to which the instruction's length is added.
    const uint32_t opcode_address = bench.program()->Address(label);
    EXPECT_EQ(bench.TakenVector(), static_cast<int>(kDivideByZeroVector));
    const uint32_t sp = bench.A(7);
    // Twelve bytes are pushed: SR (2), return address (4), format and vector word (2), instruction
    // address (4). This holds only if A7 was at kSupervisorStack before the run.
    EXPECT_EQ(sp, CpuBench::kSupervisorStack - 12);
    EXPECT_EQ(bench.Read16(sp), sr_before);
    EXPECT_EQ(bench.Read32(sp + 2), opcode_address + length) << "return address: the next instruction";
    // The frame format, 2, is in the top four bits and the vector offset in the low twelve, so the
    // word is 0x2014.
    EXPECT_EQ(bench.Read16(sp + 6), 0x2000u | kDivideByZeroVector * 4);
    EXPECT_EQ(bench.Read32(sp + 8), opcode_address) << "instruction address: the division's opcode";
  }

  CpuBench bench;
};

// Going through int32_t extends the sign into 64 bits: 0xFFFFFFFF becomes -1, and 0x80000000 can
// then be negated or multiplied without overflow.
int64_t AsSigned32(uint32_t v) { return static_cast<int32_t>(v); }
// Only the low word counts, whatever is above it: 0xCAFE8000 gives -32768.
int64_t AsSigned16(uint32_t v) { return static_cast<int16_t>(v); }

// The values crowd around the sign bit of a word (0x7FFF, 0x8000, 0x8001) and its upper end, where
// signed and unsigned products differ.
const std::vector<uint32_t> kWordFactors = {0, 1, 2, 0x7FFF, 0x8000, 0x8001, 0xFFFF, 0xFFFE, 0x1234, 0x00FF};

TEST_F(MultiplyDivideTest, WordMultiplicationsOverEdgeValues) {
  // Junk in the upper word of D0 must neither enter the product nor survive it, because the 32-bit
  // result replaces the whole register.
  for (uint32_t high : {0u, 0xDEAD0000u})
    for (uint32_t a : kWordFactors)
      for (uint32_t b : kWordFactors)
        for (uint32_t ccr : {0u, kX | kV | kC}) {
          // X is the one flag a multiplication keeps. V and C start set in half of the runs, so a
          // handler that forgets to clear them is caught.
          const uint32_t x = ccr & kX;
          bench.D(0) = high | a;
          bench.D(1) = 0xBEEF0000u | b;
          bench.SetCCR(ccr);
          bench.Run("mulu_w");
          // Two words cannot overflow a long: 0xFFFF * 0xFFFF is 0xFFFE0001. That is why V is not
          // expected for any pair.
          const uint32_t unsigned_product = static_cast<uint32_t>(uint64_t{a} * b);
          EXPECT_EQ(bench.D(0), unsigned_product) << std::hex << a << " " << b;
          EXPECT_EQ(bench.CCR(), x | (unsigned_product >> 31 ? kN : 0) | (unsigned_product == 0 ? kZ : 0));

          // The first product has overwritten D0, so the factor is loaded again; D1 is only a
          // source and still holds b.
          bench.D(0) = high | a;
          bench.SetCCR(ccr);
          bench.Run("muls_w");
          // The same bits give another result here: 0xFFFF * 2 is -2, stored as 0xFFFFFFFE with N
          // set, where the unsigned product is 0x0001FFFE.
          const uint32_t signed_product = static_cast<uint32_t>(AsSigned16(a) * AsSigned16(b));
          EXPECT_EQ(bench.D(0), signed_product) << std::hex << a << " " << b;
          EXPECT_EQ(bench.CCR(), x | (signed_product >> 31 ? kN : 0) | (signed_product == 0 ? kZ : 0));
        }
}

// What a word division leaves in Dn and the CCR: remainder and quotient, or, on overflow, Dn
// as it was with N and V set and Z kept.
struct Outcome {
  uint32_t d0;
  uint32_t ccr;
};

// Computes the expected result in 64 bits, so that even 0x80000000 / -1 has a defined quotient to
// test against the word range. The low word of the divisor must not be zero, since the model
// divides without checking.
Outcome WordDivisionModel(bool is_signed, uint32_t dividend, uint32_t divisor, uint32_t ccr_in) {
  const int64_t a = is_signed ? AsSigned32(dividend) : int64_t{dividend};
  const int64_t b = is_signed ? AsSigned16(divisor) : int64_t{divisor & 0xFFFF};
  // C++ cuts the quotient toward zero and gives the remainder the dividend's sign, as the 68000
  // does: -7 / 2 is -3 with remainder -1.
  const int64_t q = a / b, r = a % b;
  // The signed range is lopsided: 0xFFFF8000 / 1 is -32768 and fits, while 0x00008000 / 1 is 32768
  // and overflows, though the unsigned form accepts it.
  const bool overflow = is_signed ? (q < -32768 || q > 32767) : q > 0xFFFF;
  // On overflow X and Z come from the input flags and C is dropped.
  if (overflow) return {dividend, (ccr_in & (kX | kZ)) | kN | kV};
  const uint32_t q16 = static_cast<uint32_t>(q) & 0xFFFF;
  // The shift discards the upper half of a negative remainder. For -7 / 2 the halves are 0xFFFF
  // and 0xFFFD, and N follows bit 15 of the quotient, not the remainder.
  return {(static_cast<uint32_t>(r) << 16) | q16, (ccr_in & kX) | (q16 & 0x8000 ? kN : 0) | (q16 == 0 ? kZ : 0)};
}

TEST_F(MultiplyDivideTest, WordDivisionsOverEdgeValues) {
  // Several dividends sit on a quotient limit: 0x1FFFE / 2 is 0xFFFF, the largest unsigned
  // quotient, and 0xFFFF7FFF / 1 is -32769, one past the signed minimum.
  const std::vector<uint32_t> dividends = {0,          1,          2,          3,          7,          10,
                                           0x7FFF,     0x8000,     0xFFFF,     0x10000,    0x1FFFE,    0x7FFF0000,
                                           0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFF8000, 0xFFFF7FFF, 0xFFFFFFFF,
                                           0xFFFFFFFE, 0xFFFFFFF9, 0x12345678, 0xFFFE0001, 0x00008000, 0x3FFF8000};
  // Zero is left out because the model cannot divide by it; the zero divisor has a test of its
  // own.
  const std::vector<uint32_t> divisors = {1, 2, 3, 5, 7, 0x7FFF, 0x8000, 0x8001, 0xFFFF, 0xFFFE, 0x1234, 0x00FF, 0x0100};
  // Mismatches are counted and only the first eight described, so one faulty rule does not print a
  // message for each of the 1248 combinations.
  int mismatches = 0;
  std::ostringstream report;
  for (bool is_signed : {false, true})
    for (uint32_t dividend : dividends)
      for (uint32_t divisor : divisors)
        for (uint32_t ccr : {0u, kX | kZ | kC}) {
          bench.D(0) = dividend;
          // The upper word of D1 is junk, so a handler that took the whole long as divisor would
          // give a different quotient.
          bench.D(1) = 0xCAFE0000u | divisor;
          bench.SetCCR(ccr);
          bench.Run(is_signed ? "divs_w" : "divu_w");
          const Outcome want = WordDivisionModel(is_signed, dividend, divisor, ccr);
          // Overflow is reported in the flags alone, so no vector may be taken for any combination
          // here.
          if (bench.D(0) == want.d0 && bench.CCR() == want.ccr && bench.TakenVector() == -1) continue;
          if (++mismatches <= 8)
            report << std::hex << (is_signed ? "divs " : "divu ") << dividend << " / " << divisor << ": D0 " << bench.D(0)
                   << " (want " << want.d0 << "), CCR " << bench.CCR() << " (want " << want.ccr << ")\n";
        }
  EXPECT_EQ(mismatches, 0) << report.str();
}

// One run of a labelled instruction: D0 and CCR going in, then both as they must come out.
struct ImmediateCase {
  const char* label;
  uint32_t d0, ccr;
  uint32_t want_d0, want_ccr;
};

TEST_F(MultiplyDivideTest, ImmediateWordForms) {
  // The second row is -32768 * -1 = 32768, positive as a long, so N stays clear. The third is 10 /
  // 3: remainder 1 above quotient 3, with the old V and C cleared. The fourth is 7 / -2: quotient
  // -3 (0xFFFD), remainder 1. The fifth overflows, so D0 and Z stay.
  const ImmediateCase cases[] = {
      {"mulu_w_imm_ffff", 0x1234FFFF, kX, 0xFFFE0001, kX | kN},
      {"muls_w_imm_ffff", 0x00008000, 0, 0x00008000, 0},
      {"divu_w_imm_3", 10, kV | kC, 0x00010003, 0},
      {"divs_w_imm_m2", 7, 0, 0x0001FFFD, kN},
      {"divs_w_imm_m2", 0x80000000, kZ, 0x80000000, kZ | kN | kV},  // quotient 0x40000000
  };
  for (const ImmediateCase& c : cases) {
    SCOPED_TRACE(c.label);
    bench.D(0) = c.d0;
    bench.SetCCR(c.ccr);
    bench.Run(c.label);
    EXPECT_EQ(bench.D(0), c.want_d0) << std::hex << bench.D(0);
    EXPECT_EQ(bench.CCR(), c.want_ccr);
  }
}

// The quotient would be 2 to the 31st, which does not even fit a signed 32-bit integer. A handler
// dividing in int32_t would run into undefined behaviour in the host, so the case must end as
// plain overflow with D0 kept.
TEST_F(MultiplyDivideTest, SignedWordDivisionOfTheMostNegativeDividendByMinusOne) {
  bench.D(0) = 0x80000000;
  bench.D(1) = 0xFFFF;
  bench.SetCCR(kX | kC);
  bench.Run("divs_w");
  EXPECT_EQ(bench.D(0), 0x80000000u);
  EXPECT_EQ(bench.CCR(), kX | kN | kV);
  EXPECT_EQ(bench.TakenVector(), -1);
}

// The zero divisor is read completely ((An)+ stepped, immediate consumed) before vector 5 is
// entered; Dn and the flags stay.
TEST_F(MultiplyDivideTest, ZeroWordDivisorEntersVectorFiveAfterTheOperand) {
  // The length is that of the whole instruction: 2 bytes for the opcode alone, 4 with an immediate
  // word. The predecrement case starts at 0x3002 so that it too reads the zero at 0x3000.
  const struct {
    const char* label;
    uint32_t a0_before, a0_after, length;
  } cases[] = {
      {"divu_w_postinc", 0x3000, 0x3002, 2},
      {"divs_w_predec", 0x3002, 0x3000, 2},
      {"divu_w_imm_0", 0x3000, 0x3000, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each exception leaves its 12 bytes on the stack; without this reset the frame of the second
    // case would lie lower than the check expects.
    bench.A(7) = CpuBench::kSupervisorStack;
    bench.A(0) = c.a0_before;
    bench.Write16(0x3000, 0);
    bench.D(0) = 0x12345678;
    // With all five flags set, clearing any one of them shows up both in the stacked SR and in the
    // CCR afterwards.
    bench.SetCCR(kX | kN | kZ | kV | kC);
    // SR is read after the flags are set, because the frame must hold the whole register as it was
    // when the division began.
    const uint32_t sr = bench.SR();
    bench.Run(c.label);
    ExpectZeroDivideFrame(sr, c.label, c.length);
    EXPECT_EQ(bench.A(0), c.a0_after);
    EXPECT_EQ(bench.D(0), 0x12345678u);
    EXPECT_EQ(bench.CCR(), kX | kN | kZ | kV | kC);
  }
}


// One form per source mode in a row: a handler that read the wrong operand or consumed the
// wrong number of words changes the product or quotient, or derails the rest.
TEST_F(MultiplyDivideTest, WordFormsFromEverySourceMode) {
  // Memory, D1 and D2 all supply the factor 2 and D0 starts at 1, so the result 1 << 11 stands for
  // eleven doublings. A source left out or read twice moves the bit.
  for (uint32_t i = 0; i < 6; ++i) bench.Write16(0x3000 + 2 * i, 2);
  bench.A(0) = 0x3000;
  bench.D(0) = 1;
  bench.D(1) = 2;
  bench.D(2) = 2;
  bench.Run("mulu_w_sources");
  EXPECT_EQ(bench.D(0), 1u << 11);
  // Steps forward and back through A0 have to cancel out; a wrong step size leaves it elsewhere.
  EXPECT_EQ(bench.A(0), 0x3000u);

  // Dividing by 1 leaves quotient 0x1234 and remainder 0, so D0 is unchanged after each step. The
  // dividend must stay below 0x10000, or the quotient would overflow.
  for (uint32_t i = 0; i < 6; ++i) bench.Write16(0x3000 + 2 * i, 1);
  bench.D(0) = 0x1234;
  bench.D(1) = 1;
  bench.Run("divu_w_sources");
  EXPECT_EQ(bench.D(0), 0x1234u);
  EXPECT_EQ(bench.TakenVector(), -1);
  EXPECT_EQ(bench.A(0), 0x3000u);
}

#if KELB_CPU_68020

// Zero is in this list for the multiplications; the division test has to skip it as a divisor.
const std::vector<uint32_t> kLongValues = {0,          1,          2,          3,          10,         0xFFFF,
                                           0x10000,    0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF, 0xFFFFFFFE,
                                           0xFFFFFFFD, 0xFFFFFFF6, 0x12345678, 0xFFFF0000, 0x00012345};

TEST_F(MultiplyDivideTest, LongMultiplicationsAgainstSixtyFourBitProducts) {
  int mismatches = 0;
  std::ostringstream report;
  for (bool is_signed : {false, true})
    for (bool wide : {false, true})
      for (uint32_t a : kLongValues)
        for (uint32_t b : kLongValues) {
          // The signed product cannot overflow int64_t: its largest size is 2 to the 62nd, from
          // 0x80000000 squared.
          const uint64_t product = is_signed ? static_cast<uint64_t>(AsSigned32(a) * AsSigned32(b)) : uint64_t{a} * b;
          const uint32_t low = static_cast<uint32_t>(product), high = static_cast<uint32_t>(product >> 32);
          // A signed product fits a long if the high half only repeats bit 31 of the low half.
          // 0x80000000 * 1 gives high 0xFFFFFFFF and fits; 0x80000000 * -1 gives high 0 with bit
          // 31 set and does not.
          const bool fits = is_signed ? high == (low >> 31 ? 0xFFFFFFFFu : 0u) : high == 0;
          const uint64_t stored = wide ? product : low;  // N and Z describe what is stored
          // X is kept, C is cleared although it goes in set, and V can be set only by the 32-bit
          // forms, as the wide product has room for everything.
          const uint32_t want_ccr = kX | ((stored >> (wide ? 63 : 31)) & 1 ? kN : 0) | (stored == 0 ? kZ : 0) |
                                    (!wide && !fits ? kV : 0);
          bench.D(0) = a;
          bench.D(1) = b;
          // A marker in D2 shows whether a 32-bit form writes a register it should leave alone.
          bench.D(2) = 0x5555AAAA;
          bench.SetCCR(kX | kC | kV);
          bench.Run(is_signed ? (wide ? "muls_l_64" : "muls_l") : (wide ? "mulu_l_64" : "mulu_l"));
          const uint32_t want_d2 = wide ? high : 0x5555AAAA;
          if (bench.D(0) == low && bench.D(2) == want_d2 && bench.CCR() == want_ccr) continue;
          if (++mismatches <= 8)
            report << std::hex << (is_signed ? "muls" : "mulu") << (wide ? "64 " : "32 ") << a << " * " << b << ": D2:D0 "
                   << bench.D(2) << ":" << bench.D(0) << " CCR " << bench.CCR() << " (want " << want_d2 << ":" << low
                   << " CCR " << want_ccr << ")\n";
        }
  EXPECT_EQ(mismatches, 0) << report.str();
}

TEST_F(MultiplyDivideTest, LongMultiplicationEdgeCases) {
  bench.D(0) = 0x00010000;
  bench.D(1) = 0x00010000;
  // The flags are set only once in this test. X stays clear through the later multiplications, so
  // none of the expected values contains it.
  bench.SetCCR(0);
  bench.Run("muls_l");
  EXPECT_EQ(bench.D(0), 0u);
  EXPECT_EQ(bench.CCR(), kV | kZ) << "Z and N describe the stored long, though the 64-bit product is not 0";

  bench.D(0) = 0x00010000;  // mulu.l #$10000,d0 with d0 = $10000
  bench.D(1) = 0x00010000;
  bench.Run("mulu_l");
  EXPECT_EQ(bench.D(0), 0u);
  EXPECT_EQ(bench.CCR(), kV | kZ);

  bench.D(0) = 0x00018000;  // 0x1_8000_0000: the stored long is negative, the product is not
  bench.D(1) = 0x00010000;
  bench.Run("mulu_l");
  EXPECT_EQ(bench.D(0), 0x80000000u);
  EXPECT_EQ(bench.CCR(), kV | kN);

  // The product is 0xFFFFFFFE00000001: N comes from bit 63, although the low half is just 1, and V
  // stays clear.
  bench.D(0) = 0xFFFFFFFF;
  bench.D(1) = 0xFFFFFFFF;
  bench.Run("mulu_l_64");
  EXPECT_EQ(bench.D(2), 0xFFFFFFFEu);
  EXPECT_EQ(bench.D(0), 1u);
  EXPECT_EQ(bench.CCR(), kN);

  bench.D(0) = 0x00020000;  // Dh = Dl keeps the low half
  bench.D(1) = 0x00030000;
  // The product is 0x600000000, so D0 would hold 6 if the high half were the one kept.
  bench.Run("mulu_l_64_same");
  EXPECT_EQ(bench.D(0), 0u);

  bench.D(0) = 7;  // the source is the long behind the STOP, -3; its base is the displacement word
  bench.Run("muls_l_pc16");
  EXPECT_EQ(bench.D(0), static_cast<uint32_t>(-21));
  EXPECT_EQ(bench.CCR(), kN);
}

// A long division's quotient and remainder, or overflow, by 64-bit arithmetic.
struct LongDivision {
  // When this is set the other two fields say nothing about the registers, and the test expects
  // the operands unchanged.
  bool overflow;
  uint32_t quotient, remainder;
};

// The dividend comes already widened to 64 bits, sign-extended for signed forms, so one model
// covers both dividend sizes. The divisor must not be zero.
LongDivision LongDivisionModel(bool is_signed, uint64_t dividend, uint32_t divisor) {
  if (!is_signed) {
    const uint64_t q = dividend / divisor;
    return {q > 0xFFFFFFFF, static_cast<uint32_t>(q), static_cast<uint32_t>(dividend % divisor)};
  }
  const int64_t a = static_cast<int64_t>(dividend), b = AsSigned32(divisor);
  // This quotient, 2 to the 63rd, has no int64_t value and dividing would be undefined in C++, so
  // the case must be caught before the division below.
  if (a == std::numeric_limits<int64_t>::min() && b == -1) return {true, 0, 0};
  const int64_t q = a / b;
  const bool overflow = q < std::numeric_limits<int32_t>::min() || q > std::numeric_limits<int32_t>::max();
  return {overflow, static_cast<uint32_t>(q), static_cast<uint32_t>(a % b)};
}

// D2 has two roles, kept apart by two flags: high half of the dividend on the way in, remainder on
// the way out. The divul_l and divsl_l rows use only the second.
struct DivisionForm {
  const char* label;
  bool is_signed;
  bool wide;       // 64-bit dividend D2:D0
  bool remainder;  // the remainder goes to D2 (otherwise Dr = Dq = D0 keeps the quotient)
};

TEST_F(MultiplyDivideTest, LongDivisionsAgainstSixtyFourBitArithmetic) {
  const DivisionForm forms[] = {
      {"divu_l", false, false, false},   {"divs_l", true, false, false},   {"divul_l", false, false, true},
      {"divsl_l", true, false, true},    {"divu_l_64", false, true, true}, {"divs_l_64", true, true, true},
  };
  const std::vector<uint32_t> highs = {0, 1, 2, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE};
  int mismatches = 0;
  std::ostringstream report;
  for (const DivisionForm& form : forms)
    for (uint32_t high : form.wide ? highs : std::vector<uint32_t>{0x5555AAAA})
      for (uint32_t low : kLongValues)
        for (uint32_t divisor : kLongValues) {
          // A zero divisor would raise the exception and break the model's own division.
          if (divisor == 0) continue;
          // A signed 32-bit dividend is extended first: 0x80000000 becomes 0xFFFFFFFF80000000, not
          // a large positive number.
          const uint64_t dividend = form.wide ? (uint64_t{high} << 32 | low)
                                    : form.is_signed ? static_cast<uint64_t>(AsSigned32(low))
                                                     : uint64_t{low};
          const LongDivision want = LongDivisionModel(form.is_signed, dividend, divisor);
          for (uint32_t ccr : {0u, kX | kZ | kC}) {
            bench.D(0) = low;
            bench.D(1) = divisor;
            bench.D(2) = high;
            bench.SetCCR(ccr);
            bench.Run(form.label);
            // The expectations start as those of overflow, with both registers unchanged, and are
            // replaced only when the quotient fits.
            uint32_t want_d0 = low, want_d2 = high, want_ccr = (ccr & (kX | kZ)) | kN | kV;
            if (!want.overflow) {
              want_d0 = want.quotient;
              want_d2 = form.remainder ? want.remainder : high;
              want_ccr = (ccr & kX) | (want.quotient >> 31 ? kN : 0) | (want.quotient == 0 ? kZ : 0);
            }
            if (bench.D(0) == want_d0 && bench.D(2) == want_d2 && bench.CCR() == want_ccr) continue;
            if (++mismatches <= 8)
              report << std::hex << form.label << " " << high << ":" << low << " / " << divisor << ": D2:D0 " << bench.D(2)
                     << ":" << bench.D(0) << " CCR " << bench.CCR() << " (want " << want_d2 << ":" << want_d0 << " CCR "
                     << want_ccr << ")\n";
          }
        }
  EXPECT_EQ(mismatches, 0) << report.str();
}

TEST_F(MultiplyDivideTest, LongDivisionEdgeCases) {
  // D0 is the low dividend, D1 the divisor, D2 the high dividend or a value to be replaced by the
  // remainder. Examples: 10 / -3 is -3 remainder 1, -10 / -3 is 3 remainder -1, and 2 to the 32nd
  // divided by 1 is one past the unsigned range.
  const struct {
    const char* label;
    uint32_t d0, d1, d2;
    uint32_t want_d0, want_d2, want_ccr;
  } cases[] = {
      {"divul_l", 10, 3, 0, 3, 1, 0},
      {"divsl_l", 10, 0xFFFFFFFD, 0, 0xFFFFFFFD, 1, kN},
      {"divsl_l", 0xFFFFFFF6, 0xFFFFFFFD, 0, 3, 0xFFFFFFFF, 0},
      {"divu_l_64", 0, 1, 1, 0, 1, kN | kV},
      {"divs_l_64", 0, 1, 1, 0, 1, kN | kV},
      {"divs_l", 0x80000000, 0xFFFFFFFF, 0, 0x80000000, 0, kN | kV},
      {"divs_l", 0x80000000, 1, 0, 0x80000000, 0, kN},
      {"divs_l_64", 0, 0xFFFFFFFF, 0x80000000, 0, 0x80000000, kN | kV},  // the most negative 64-bit dividend
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    bench.D(0) = c.d0;
    bench.D(1) = c.d1;
    bench.D(2) = c.d2;
    bench.SetCCR(0);
    bench.Run(c.label);
    EXPECT_EQ(bench.D(0), c.want_d0);
    EXPECT_EQ(bench.D(2), c.want_d2);
    EXPECT_EQ(bench.CCR(), c.want_ccr);
  }
}

TEST_F(MultiplyDivideTest, ZeroLongDivisorEntersVectorFiveAfterTheOperand) {
  // D1 is loaded once and checked after both exceptions, so neither division may alter it.
  bench.D(1) = 0x87654321;
  bench.SetCCR(kZ | kC);
  uint32_t sr = bench.SR();
  bench.Run("divu_l_imm_0");
  // Eight bytes: opcode, extension word and a 32-bit immediate. The postincrement form below has
  // no immediate and takes 4.
  ExpectZeroDivideFrame(sr, "divu_l_imm_0", 8);
  EXPECT_EQ(bench.D(1), 0x87654321u);
  EXPECT_EQ(bench.CCR(), kZ | kC);

  // The first frame is still on the stack, so A7 goes back to the top before the second exception.
  bench.A(7) = CpuBench::kSupervisorStack;
  bench.A(0) = 0x3000;
  bench.Write32(0x3000, 0);
  bench.SetCCR(kX | kN | kV);
  sr = bench.SR();
  bench.Run("divs_l_postinc");
  ExpectZeroDivideFrame(sr, "divs_l_postinc", 4);
  EXPECT_EQ(bench.A(0), 0x3004u);
  EXPECT_EQ(bench.D(1), 0x87654321u);
  EXPECT_EQ(bench.CCR(), kX | kN | kV);
}

TEST_F(MultiplyDivideTest, LongFormsFromEverySourceMode) {
  // As in the word test, the sources are powers of two, here longs four bytes apart, and a source
  // missed or misread changes the final 1 << 11.
  for (uint32_t i = 0; i < 6; ++i) bench.Write32(0x3000 + 4 * i, 2);
  bench.A(0) = 0x3000;
  bench.D(0) = 1;
  bench.D(1) = 2;
  bench.D(2) = 4;
  bench.Run("muls_l_sources");
  EXPECT_EQ(bench.D(0), 1u << 11);
  EXPECT_EQ(bench.A(0), 0x3000u);

  // Division by 1 now keeps a full 32-bit dividend, since a long quotient has room for it. A
  // source wrongly read as zero would show as a taken vector.
  for (uint32_t i = 0; i < 6; ++i) bench.Write32(0x3000 + 4 * i, 1);
  bench.D(0) = 0x12345678;
  bench.D(1) = 1;
  bench.Run("divu_l_sources");
  EXPECT_EQ(bench.D(0), 0x12345678u);
  EXPECT_EQ(bench.TakenVector(), -1);
  EXPECT_EQ(bench.A(0), 0x3000u);
}

#else

// The 68010-class build has no long multiply or divide: their opcodes end the program.
TEST(MultiplyDivideDeathTest, LongFormsAreIllegalWithoutThe68020) {
  const struct {
    uint16_t opcode, extension;
  } cases[] = {{0x4C01, 0x0000}, {0x4C01, 0x0C02}, {0x4C41, 0x0000}, {0x4C7C, 0x1001}};
  // EXPECT_EXIT runs its block in a child process, so each bench is built and ended there and the
  // loop goes on to the next case.
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          CpuBench bench;
          bench.LoadCode(0x2000, {c.opcode, c.extension, 0, 0, 0x4E72, 0x2700});
          bench.RunFrom(0x2000);
        },
        testing::KilledBySignal(SIGUSR2), "Kelb: Illegal instruction");
  }
}

#endif

}  // namespace
