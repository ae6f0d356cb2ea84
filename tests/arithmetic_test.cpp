// Add, subtract, compare and negate: results and flags against a model in wider signed
// integers (exhaustive at byte size, edge values at word and long), the address-register
// forms, the immediate and quick forms, and the memory forms with their register steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cpu_bench.h"

namespace {

// The extended kinds take X as an input and may clear Z but not set it. kCmp is a subtraction
// whose result is not stored and whose X passes through.
enum class Op { kAdd, kSub, kCmp, kAddx, kSubx, kNeg, kNegx };

struct Expected {
  uint32_t result;  // at the operand size
  uint32_t ccr;
};

// Width 32 is handled apart because shifting a 32-bit one by 32 places is undefined in C++. Width
// 8 gives 0xFF.
uint32_t MaskOf(int bits) { return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

int64_t Signed(uint32_t value, int bits) {
  const uint32_t sign = 1u << (bits - 1);
  // Subtracting 2^bits when the sign bit is set gives the two's complement value: 0x80 at 8 bits
  // becomes 128 - 256 = -128. Bits above the operand size are masked off first, so callers may
  // pass a whole register.
  return static_cast<int64_t>(value & MaskOf(bits)) - ((value & sign) ? (int64_t{1} << bits) : 0);
}

// The instruction as plain arithmetic: carry or borrow is the unsigned result leaving the
// operand's range, overflow the signed one; the extended forms add X and only clear Z.
Expected Model(Op op, int bits, uint32_t d, uint32_t s, uint32_t ccr_in) {
  const bool extended = op == Op::kAddx || op == Op::kSubx || op == Op::kNegx;
  const bool adds = op == Op::kAdd || op == Op::kAddx;
  // Negation is worked out as 0 - d, so the caller's s is ignored and the flags come from the
  // ordinary subtraction path.
  if (op == Op::kNeg || op == Op::kNegx) {
    s = d;
    d = 0;
  }
  const int64_t x = extended && (ccr_in & kX) ? 1 : 0;
  const int64_t ud = d & MaskOf(bits), us = s & MaskOf(bits);
  // 64 bits leave room for the true result even at long size, so leaving the range can be tested
  // directly. At byte size 0xFF + 0xFF + 1 is 511, above 255, a carry; 0 - 1 is -1, a borrow.
  const int64_t unsigned_result = adds ? ud + us + x : ud - us - x;
  const int64_t signed_result = adds ? Signed(d, bits) + Signed(s, bits) + x : Signed(d, bits) - Signed(s, bits) - x;
  const bool carry = unsigned_result < 0 || unsigned_result > static_cast<int64_t>(MaskOf(bits));
  // The signed range is lopsided: at byte size -128 still fits and +128 does not, so 0x7F + 1
  // overflows while 0x80 + 0 doesn't.
  const bool overflow = signed_result < -(int64_t{1} << (bits - 1)) || signed_result >= (int64_t{1} << (bits - 1));
  // Conversion to unsigned wraps modulo 2^32, so a borrow yields the right bit pattern: -1 becomes
  // 0xFF after the byte mask.
  const uint32_t r = static_cast<uint32_t>(unsigned_result) & MaskOf(bits);
  // A zero result leaves Z as it was in the extended forms, so after a chain over several words Z
  // tells whether the whole number is zero. With Z clear on entry it stays clear even for a zero
  // result.
  const bool zero = extended ? (r == 0 && (ccr_in & kZ)) : r == 0;
  const bool negative = (r >> (bits - 1)) & 1;
  const bool x_out = op == Op::kCmp ? (ccr_in & kX) != 0 : carry;
  return {r, (x_out ? kX : 0) | (negative ? kN : 0) | (zero ? kZ : 0) | (overflow ? kV : 0) | (carry ? kC : 0)};
}

// The label names the code to run; op and bits tell Model what that code should do. They must
// agree, since nothing derives one from the other.
struct Snippet {
  const char* label;
  Op op;
  int bits;
};

// Each snippet here must work on D0 with D1 as its source, if it has one, because RegisterRunner
// sets up and checks just those two registers. The tests pick their rows by size and operation, so
// a new row joins the matching sweeps by itself.
const Snippet kRegisterSnippets[] = {
    {"add_b", Op::kAdd, 8},    {"add_w", Op::kAdd, 16},   {"add_l", Op::kAdd, 32},   {"sub_b", Op::kSub, 8},
    {"sub_w", Op::kSub, 16},   {"sub_l", Op::kSub, 32},   {"cmp_b", Op::kCmp, 8},    {"cmp_w", Op::kCmp, 16},
    {"cmp_l", Op::kCmp, 32},   {"addx_b", Op::kAddx, 8},  {"addx_w", Op::kAddx, 16}, {"addx_l", Op::kAddx, 32},
    {"subx_b", Op::kSubx, 8},  {"subx_w", Op::kSubx, 16}, {"subx_l", Op::kSubx, 32}, {"neg_b", Op::kNeg, 8},
    {"neg_w", Op::kNeg, 16},   {"neg_l", Op::kNeg, 32},   {"negx_b", Op::kNegx, 8},  {"negx_w", Op::kNegx, 16},
    {"negx_l", Op::kNegx, 32},
};

bool IsNegation(Op op) { return op == Op::kNeg || op == Op::kNegx; }

// Runs a register snippet with D0 = destination and D1 = source, both with foreign bits above
// the operand size, from a starting CCR; records a mismatch against the model.
class RegisterRunner {
 public:
  // The label is resolved once here, so the many thousands of checks that follow start straight
  // from an address.
  explicit RegisterRunner(const Snippet& snippet) : snippet_(snippet) {
    bench_.Load(GuestProgram::Get("arithmetic"));
    address_ = bench_.program()->Address(snippet.label);
  }

  void Check(uint32_t d, uint32_t s, uint32_t ccr_in) {
    const uint32_t mask = MaskOf(snippet_.bits);
    // The filler shows whether a narrow operation spills upwards: a byte d of 0x12 gives
    // 0xA5C3E112. At long size the inverted mask is 0 and the filler vanishes.
    const uint32_t d_full = (0xA5C3E1F0u & ~mask) | (d & mask);
    const uint32_t s_full = (0x5A3C1E0Fu & ~mask) | (s & mask);
    bench_.D(0) = d_full;
    bench_.D(1) = s_full;
    bench_.SetCCR(ccr_in);
    bench_.RunFrom(address_);
    const Expected expected = Model(snippet_.op, snippet_.bits, d, s, ccr_in);
    // Byte and word results replace just the low part of D0, so the filler above must survive. A
    // compare must leave all of D0 alone.
    const uint32_t expected_d0 = snippet_.op == Op::kCmp ? d_full : (d_full & ~mask) | expected.result;
    const uint32_t got_d0 = bench_.D(0), got_ccr = bench_.CCR();
    // D1 is checked as well but not printed. A report line whose D0 and CCR both match what was
    // wanted therefore means that the source register changed.
    if (got_d0 == expected_d0 && got_ccr == expected.ccr && bench_.D(1) == s_full) return;
    // Every mismatch is counted, but only the first eight are described, which keeps the report
    // readable when an instruction fails for most operands.
    if (++mismatches_ <= 8) {
      std::ostringstream line;
      line << std::hex << snippet_.label << " d=" << d << " s=" << s << " ccr_in=" << ccr_in << ": D0 " << got_d0
           << " (want " << expected_d0 << "), CCR " << got_ccr << " (want " << expected.ccr << ")\n";
      report_ += line.str();
    }
  }

  int mismatches() const { return mismatches_; }
  const std::string& report() const { return report_; }

 private:
  CpuBench bench_;
  Snippet snippet_;
  uint32_t address_ = 0;
  int mismatches_ = 0;
  std::string report_;
};

// A starting CCR that varies with the inputs, so that every flag is seen set and clear before
// the instruction; X is chosen by the caller.
uint32_t StartingFlags(uint32_t d, uint32_t s, uint32_t x) {
  // The mask keeps X out of the mixed value, so X depends on the argument alone. The result is the
  // same for the same inputs, which makes a failure repeatable.
  return ((d * 7 + s * 13 + (d >> 3)) & (kN | kZ | kV | kC)) | (x ? kX : 0);
}

TEST(ArithmeticTest, ByteFormsOverAllOperandPairsAndBothX) {
  for (const Snippet& snippet : kRegisterSnippets) {
    if (snippet.bits != 8) continue;
    RegisterRunner runner(snippet);
    // Two-operand forms take 2 * 256 * 256 = 131072 runs each. Negations need a single source
    // value because Model overwrites s.
    for (uint32_t x = 0; x < 2; ++x)
      for (uint32_t d = 0; d < 256; ++d)
        for (uint32_t s = 0; s < (IsNegation(snippet.op) ? 1u : 256u); ++s) runner.Check(d, s, StartingFlags(d, s, x));
    // One expectation per snippet, after the loops, gives a single failure with the collected
    // report instead of one for each operand pair.
    EXPECT_EQ(runner.mismatches(), 0) << runner.report();
  }
}

// The extended forms also over both states of Z before the instruction.
TEST(ArithmeticTest, ExtendedByteFormsKeepOrClearZ) {
  for (const Snippet& snippet : kRegisterSnippets) {
    if (snippet.bits != 8 || (snippet.op != Op::kAddx && snippet.op != Op::kSubx && snippet.op != Op::kNegx)) continue;
    RegisterRunner runner(snippet);
    // Steps of 5 and 3 both divide 255, so 0 and 0xFF are still among the operands. Zero results
    // occur too, for instance 0 with 0 and X clear, and those are the ones where the Z on entry
    // matters.
    for (uint32_t ccr : {kZ | kX, kZ, kX, 0u, kZ | kX | kN | kV | kC})
      for (uint32_t d = 0; d < 256; d += 5)
        for (uint32_t s = 0; s < 256; s += 3) runner.Check(d, s, ccr);
    EXPECT_EQ(runner.mismatches(), 0) << runner.report();
  }
}

// These values sit on both sides of each point where a flag changes: around zero, around the sign
// bit and at the top of the range. For 16 bits they include 0x7FFF, 0x8000, 0x8001, 0xFFFE and
// 0xFFFF, then mixed patterns such as 0x5678.
std::vector<uint32_t> EdgeValues(int bits) {
  const uint32_t mask = MaskOf(bits), msb = 1u << (bits - 1);
  return {0, 1, 2, msb - 1, msb, msb + 1, mask, mask - 1, mask & 0x55555555u, mask & 0xAAAAAAAAu, mask & 0x12345678u};
}

TEST(ArithmeticTest, WordAndLongFormsOverEdgeValues) {
  for (const Snippet& snippet : kRegisterSnippets) {
    if (snippet.bits == 8) continue;
    RegisterRunner runner(snippet);
    const std::vector<uint32_t> values = EdgeValues(snippet.bits);
    // Eleven values pair with each other and themselves under five starting CCRs, 605 runs a
    // snippet. Pairs of equal values give the zero differences.
    for (uint32_t ccr : {0u, kX, kZ, kX | kZ, kN | kV | kC})
      for (uint32_t d : values)
        for (uint32_t s : values) runner.Check(d, s, ccr);
    EXPECT_EQ(runner.mismatches(), 0) << runner.report();
  }
}

// GoogleTest builds a new fixture object for each test, so registers and memory set by one test
// don't reach the next. Within a test they do carry over from run to run.
class ArithmeticBench : public ::testing::Test {
 protected:
  void SetUp() override { bench.Load(GuestProgram::Get("arithmetic")); }
  CpuBench bench;
};

// One snippet run from given registers and flags, with the registers and flags it must leave.
struct Case {
  const char* label;
  // D1 and A1 are inputs only; RunCases doesn't check them afterwards.
  uint32_t d0, d1, a0, a1, ccr;
  uint32_t want_d0, want_a0, want_ccr;
};

// Every register a row names is set again before its run, so rows don't depend on their order. The
// checks are EXPECTs, so one failing row doesn't hide those behind it.
void RunCases(CpuBench& bench, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    bench.D(0) = c.d0;
    bench.D(1) = c.d1;
    bench.A(0) = c.a0;
    bench.A(1) = c.a1;
    bench.SetCCR(c.ccr);
    bench.Run(c.label);
    EXPECT_EQ(bench.D(0), c.want_d0) << std::hex << bench.D(0);
    EXPECT_EQ(bench.A(0), c.want_a0) << std::hex << bench.A(0);
    EXPECT_EQ(bench.CCR(), c.want_ccr) << std::hex << bench.CCR();
  }
}

// ADDA and SUBA sign-extend a word source and change all of An and no flag; CMPA compares on
// 32 bits; ADDQ and SUBQ to An work on all 32 bits whatever their size.
TEST_F(ArithmeticBench, AddressRegisterDestinations) {
  // Some flags are set and some clear, so an instruction that wrote the CCR at all would be likely
  // to show. The rows starting with kZ | kC cover the other two flags.
  const uint32_t flags = kX | kN | kV;
  // In the first row the word 0xFFFF counts as -1, so 0x10000 becomes 0xFFFF and the 0x1234 above
  // it is ignored. The ADDQ row carries past bit 15, 0xFFFC + 8 = 0x10004, which a 16-bit addition
  // would lose. In the last row 0x8000 is compared with 0xFFFF8000, which borrows without being
  // equal.
  RunCases(bench, {
                      {"adda_w", 0, 0x1234FFFF, 0x00010000, 0, flags, 0, 0x0000FFFF, flags},
                      {"adda_w", 0, 0x00007FFF, 0xFFFFFFFF, 0, kZ | kC, 0, 0x00007FFE, kZ | kC},
                      {"adda_w_8000", 0, 0, 0x00010000, 0, flags, 0, 0x00008000, flags},
                      {"adda_w_an", 0, 0, 0x00000010, 0xABCD8000, 0, 0, 0xFFFF8010, 0},
                      {"adda_l", 0, 0x80000000, 0x80000000, 0, flags, 0, 0, flags},
                      {"suba_w", 0, 0x00018000, 0x00000000, 0, flags, 0, 0x00008000, flags},
                      {"suba_w", 0, 0xFFFF0001, 0x00000000, 0, 0, 0, 0xFFFFFFFF, 0},
                      {"suba_l", 0, 1, 0, 0, kZ, 0, 0xFFFFFFFF, kZ},
                      {"addq_w_8_an", 0, 0, 0x0000FFFC, 0, flags, 0, 0x00010004, flags},
                      {"addq_l_1_an", 0, 0, 0xFFFFFFFF, 0, 0, 0, 0, 0},
                      {"subq_w_1_an", 0, 0, 0, 0, flags, 0, 0xFFFFFFFF, flags},
                      {"subq_l_1_an", 0, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0},
                      {"cmpa_w_ffff", 0, 0, 0xFFFFFFFF, 0, kX, 0, 0xFFFFFFFF, kX | kZ},
                      {"cmpa_w_8000", 0, 0, 0x00008000, 0, 0, 0, 0x00008000, kC},
                  });
}

TEST_F(ArithmeticBench, CompareAddressFollowsTheLongModel) {
  const std::vector<uint32_t> words = EdgeValues(16);
  const std::vector<uint32_t> longs = EdgeValues(32);
  for (uint32_t x : {0u, kX}) {
    for (uint32_t a : longs) {
      for (uint32_t w : words) {
        bench.A(0) = a;
        // The 0x7777 in the upper half must play no part, since a word source is extended from its
        // low 16 bits.
        bench.D(1) = 0x77770000u | w;
        // Z starts set, so a compare that failed to clear it on unequal operands would be noticed.
        bench.SetCCR(x | kZ);
        bench.Run("cmpa_w");
        // Once the word is sign-extended, the long compare model applies unchanged: 0x8000 becomes
        // 0xFFFF8000.
        const uint32_t extended = static_cast<uint32_t>(Signed(w, 16));
        EXPECT_EQ(bench.CCR(), Model(Op::kCmp, 32, a, extended, x | kZ).ccr) << std::hex << a << " " << w;
        EXPECT_EQ(bench.A(0), a);
      }
      for (uint32_t l : longs) {
        bench.A(0) = a;
        bench.D(1) = l;
        bench.SetCCR(x);
        bench.Run("cmpa_l");
        EXPECT_EQ(bench.CCR(), Model(Op::kCmp, 32, a, l, x).ccr) << std::hex << a << " " << l;
      }
    }
  }
}

TEST_F(ArithmeticBench, AddressRegisterSourcesOfAddSubAndCompare) {
  // Word forms use the low half of An only: 0x0001 + 0xFFFF leaves 0x0000 with a carry, while D0's
  // upper half stays 0xFFFF. In the compare, 0x7FFF - (-1) is 32768, which overflows, and the X
  // that was set stays set.
  RunCases(bench, {
                      {"add_w_an", 0xFFFF0001, 0, 0, 0x1234FFFF, 0, 0xFFFF0000, 0, kX | kZ | kC},
                      {"sub_l_an", 5, 0, 0, 6, 0, 0xFFFFFFFF, 0, kX | kN | kC},
                      {"cmp_w_an", 0x00007FFF, 0, 0, 0xFFFFFFFF, kX, 0x00007FFF, 0, kX | kN | kV | kC},
                  });
}

// Immediate and quick sources, among them the quick field 0 that stands for 8.
TEST_F(ArithmeticBench, ImmediateAndQuickForms) {
  // Carries and borrows stop at the operand size: 0x1234567F + 1 as a byte gives 0x12345680. The
  // rows that start with kX | kC show that plain subtraction neither uses X nor keeps it: 0x80 - 1
  // is 0x7F, not 0x7E, and both flags end clear.
  RunCases(bench, {
                      {"addi_b_1", 0x1234567F, 0, 0, 0, 0, 0x12345680, 0, kN | kV},
                      {"add_w_imm_8000", 0x00008000, 0, 0, 0, 0, 0x00000000, 0, kX | kZ | kV | kC},
                      {"subi_w_1", 0xABCD0000, 0, 0, 0, 0, 0xABCDFFFF, 0, kX | kN | kC},
                      {"subi_b_1", 0x00000080, 0, 0, 0, kX | kC, 0x0000007F, 0, kV},
                      {"cmpi_b_80", 0x0000007F, 0, 0, 0, 0, 0x0000007F, 0, kN | kV | kC},
                      {"cmpi_b_80", 0x00000080, 0, 0, 0, kX, 0x00000080, 0, kX | kZ},
                      {"addq_b_8", 0x000000F8, 0, 0, 0, 0, 0x00000000, 0, kX | kZ | kC},
                      {"addq_w_5", 0x00007FFB, 0, 0, 0, 0, 0x00008000, 0, kN | kV},
                      {"addq_l_8", 0xFFFFFFF8, 0, 0, 0, 0, 0, 0, kX | kZ | kC},
                      {"subq_b_1", 0x12345600, 0, 0, 0, 0, 0x123456FF, 0, kX | kN | kC},
                      {"subq_w_8", 0x00018008, 0, 0, 0, kX | kC, 0x00018000, 0, kN},
                      {"subq_l_3", 0x80000002, 0, 0, 0, 0, 0x7FFFFFFF, 0, kV},
                  });
}

// The immediate's words come before the effective address's: the displacement is read after
// the immediate, and memory is read once and written once at one address.
TEST_F(ArithmeticBench, ImmediateWithDisplacementOperands) {
  bench.RecordPages(2, 1);
  bench.A(0) = 0x20000;
  bench.Write16(0x20010, 0xEEEF);
  bench.Run("addi_w_d16");
  EXPECT_EQ(bench.Read16(0x20010), 0x0000u);
  EXPECT_EQ(bench.CCR(), kX | kZ | kC);
  // An entry holds the address, the size in bytes, whether it was a write, and the value. 0xEEEF
  // reaching zero with a carry means 0x1111 was added.
  const std::vector<MemoryAccess> rmw = {{0x20010, 2, false, 0xEEEF}, {0x20010, 2, true, 0x0000}};
  EXPECT_EQ(bench.Accesses(), rmw);

  // The list grows from run to run, so it is emptied before the next comparison. The test's own
  // Write32 after this is not expected in the list, only what the instruction does.
  bench.Accesses().clear();
  bench.Write32(0x20010, 0x12345678);
  bench.Run("cmpi_l_d16");
  // X is still set from the addition above, as a compare doesn't touch it.
  EXPECT_EQ(bench.CCR(), kX | kZ);
  const std::vector<MemoryAccess> read_only = {{0x20010, 4, false, 0x12345678}};
  EXPECT_EQ(bench.Accesses(), read_only);

  bench.Write32(0x20040, 0x00008000);
  bench.Run("subi_l_abs");
  // 0x8000 - 0x10000 borrows and leaves 0xFFFF8000.
  EXPECT_EQ(bench.Read32(0x20040), 0xFFFF8000u);
  EXPECT_EQ(bench.CCR(), kX | kN | kC);
}

// CMPI's PC-relative base is the address of the displacement word, behind the immediate.
TEST_F(ArithmeticBench, CompareImmediateWithPcRelativeOperands) {
  bench.SetCCR(0);
  bench.Run("cmpi_w_pc16_self");
  EXPECT_EQ(bench.CCR(), kZ);
  // The CCR isn't set again here: the compare before left X clear, so X must be absent from this
  // result too.
  bench.Run("cmpi_w_pc16_behind");
  EXPECT_EQ(bench.CCR(), kN | kC) << "0x1233 - 0x1234";
  bench.SetCCR(kX);
  bench.D(0) = 0x1234FFFF;  // index -1 as a word: the low byte of the immediate word, 0x56
  bench.Run("cmpi_b_pc8r");
  EXPECT_EQ(bench.CCR(), kX | kZ);
}

TEST_F(ArithmeticBench, ExtendedMemoryFormsWithOneRegisterStepTwice) {
  bench.RecordPages(2, 1);
  bench.A(0) = 0x20104;
  bench.Write16(0x20102, 0x0001);  // source, at A0 - 2
  bench.Write16(0x20100, 0xFFFF);  // destination, at A0 - 4
  bench.SetCCR(kX | kZ);
  // The source step comes first, then the destination step from the already lowered A0, 4 bytes in
  // all. The sum 0xFFFF + 1 + X is 0x10001, so 0x0001 is stored with a carry, and Z is cleared
  // because the result isn't zero.
  bench.Run("addx_w_mem_same");
  EXPECT_EQ(bench.A(0), 0x20100u);
  EXPECT_EQ(bench.Read16(0x20100), 0x0001u);
  EXPECT_EQ(bench.CCR(), kX | kC);
  const std::vector<MemoryAccess> order = {
      {0x20102, 2, false, 0x0001}, {0x20100, 2, false, 0xFFFF}, {0x20100, 2, true, 0x0001}};
  EXPECT_EQ(bench.Accesses(), order);

  bench.A(7) = 0x20204;  // A7 steps by 2 for a byte
  bench.Write8(0x20202, 0x80);
  bench.Write8(0x20200, 0x80);
  // X is cleared, so 0x80 + 0x80 is exactly 0x100: the byte is 0, Z is kept, and both carry and
  // signed overflow are set.
  bench.SetCCR(kZ);
  bench.Run("addx_b_mem_a7");
  EXPECT_EQ(bench.A(7), 0x20200u);
  EXPECT_EQ(bench.Read8(0x20200), 0x00u);
  EXPECT_EQ(bench.CCR(), kX | kZ | kV | kC);

  bench.A(0) = 0x20308;
  bench.Write32(0x20304, 0x00000001);
  bench.Write32(0x20300, 0x00000001);
  bench.SetCCR(kX | kZ);
  // 1 - 1 - X is -1, so the incoming X alone causes the borrow.
  bench.Run("subx_l_mem_same");
  EXPECT_EQ(bench.A(0), 0x20300u);
  EXPECT_EQ(bench.Read32(0x20300), 0xFFFFFFFFu);
  EXPECT_EQ(bench.CCR(), kX | kN | kC);
}

TEST_F(ArithmeticBench, SubtractExtendedReadsTheSourceFirst) {
  bench.RecordPages(2, 1);
  bench.A(0) = 0x20010;
  bench.A(1) = 0x20020;
  bench.Write16(0x2000E, 0x0003);
  bench.Write16(0x2001E, 0x0010);
  bench.SetCCR(kX);
  // 0x10 - 3 - 1 = 0x0C. Nothing is borrowed, so the X that was set on entry must end clear.
  bench.Run("subx_w_mem");
  EXPECT_EQ(bench.A(0), 0x2000Eu);
  EXPECT_EQ(bench.A(1), 0x2001Eu);
  EXPECT_EQ(bench.Read16(0x2001E), 0x000Cu);
  const std::vector<MemoryAccess> order = {
      {0x2000E, 2, false, 0x0003}, {0x2001E, 2, false, 0x0010}, {0x2001E, 2, true, 0x000C}};
  EXPECT_EQ(bench.Accesses(), order);
  EXPECT_EQ(bench.CCR(), 0u);
}

TEST_F(ArithmeticBench, CompareMemoryStepsBothRegisters) {
  bench.A(0) = 0x3000;
  bench.Write8(0x3000, 0x10);  // (Ay)+, the source
  bench.Write8(0x3001, 0x20);  // (Ax)+, the destination
  bench.SetCCR(kX);
  // Swapped operands would give 0x10 - 0x20, with N and C set, so the expected CCR also fixes
  // which byte is the destination.
  bench.Run("cmpm_b_same");
  EXPECT_EQ(bench.A(0), 0x3002u);
  EXPECT_EQ(bench.CCR(), kX) << "0x20 - 0x10";

  bench.A(0) = 0x3100;
  bench.A(1) = 0x3200;
  bench.Write16(0x3100, 0x0002);
  bench.Write16(0x3200, 0x0001);
  bench.SetCCR(0);
  bench.Run("cmpm_w");
  EXPECT_EQ(bench.A(0), 0x3102u);
  EXPECT_EQ(bench.A(1), 0x3202u);
  EXPECT_EQ(bench.CCR(), kN | kC);

  bench.A(7) = 0x3300;
  bench.Write8(0x3300, 0x7F);
  bench.Write8(0x3302, 0x80);
  // Bytes through A7 step by 2, so the second operand lies at 0x3302. As signed numbers -128 - 127
  // overflows, while the unsigned difference is 1 with no borrow, so V stands alone.
  bench.Run("cmpm_b_a7");
  EXPECT_EQ(bench.A(7), 0x3304u);
  EXPECT_EQ(bench.CCR(), kV) << "0x80 - 0x7F";

  bench.A(0) = 0x3400;
  bench.Write32(0x3400, 0x80000000);
  bench.Write32(0x3404, 0x80000000);
  bench.Run("cmpm_l_same");
  EXPECT_EQ(bench.A(0), 0x3408u);
  EXPECT_EQ(bench.CCR(), kZ);
}

TEST_F(ArithmeticBench, ReadModifyWriteMemoryDestinations) {
  bench.RecordPages(2, 1);
  bench.A(0) = 0x20000;
  bench.D(0) = 0x00000001;
  bench.Write16(0x20000, 0x7FFF);
  // Both the read and the write use the address before the increment, and A0 moves by 2 once, not
  // once per access.
  bench.Run("add_w_to_postinc");
  EXPECT_EQ(bench.A(0), 0x20002u);
  EXPECT_EQ(bench.CCR(), kN | kV);
  const std::vector<MemoryAccess> rmw = {{0x20000, 2, false, 0x7FFF}, {0x20000, 2, true, 0x8000}};
  EXPECT_EQ(bench.Accesses(), rmw);

  bench.Accesses().clear();
  bench.A(0) = 0x20010;
  bench.Write16(0x20010, 0xFFFF);
  bench.Run("addq_w_1_postinc");
  EXPECT_EQ(bench.A(0), 0x20012u);
  const std::vector<MemoryAccess> quick = {{0x20010, 2, false, 0xFFFF}, {0x20010, 2, true, 0x0000}};
  EXPECT_EQ(bench.Accesses(), quick);
  EXPECT_EQ(bench.CCR(), kX | kZ | kC);

  bench.A(7) = 0x20100;
  bench.D(0) = 0x01;
  bench.Write8(0x200FE, 0x01);
  // A7 drops by 2 for a byte, from 0x20100 to 0x200FE, which keeps it even.
  bench.Run("add_b_to_predec_a7");
  EXPECT_EQ(bench.A(7), 0x200FEu);
  EXPECT_EQ(bench.Read8(0x200FE), 0x02u);

  bench.A(0) = 0x20200;
  bench.D(0) = 0;
  bench.Write32(0x20200, 1);
  bench.Run("sub_l_from_mem");
  EXPECT_EQ(bench.A(0), 0x20204u);
  EXPECT_EQ(bench.D(0), 0xFFFFFFFFu);

  bench.A(0) = 0x20300;
  bench.Write16(0x20300, 0x8000);
  // 0x8000 is its own negative in 16 bits: 0 - (-32768) is 32768, which doesn't fit, so V is set
  // beside the borrow.
  bench.Run("neg_w_mem");
  EXPECT_EQ(bench.Read16(0x20300), 0x8000u);
  EXPECT_EQ(bench.CCR(), kX | kN | kV | kC);

  bench.A(0) = 0x20404;
  bench.Write32(0x20400, 0);
  // This also clears the X left by the negation above; with X still set the result would be
  // 0xFFFFFFFF instead of 0.
  bench.SetCCR(kZ);
  bench.Run("negx_l_predec");
  EXPECT_EQ(bench.A(0), 0x20400u);
  EXPECT_EQ(bench.Read32(0x20400), 0u);
  EXPECT_EQ(bench.CCR(), kZ);
}


// One form per addressing mode in a row, each with its own extension words: a handler that
// read the wrong operand or consumed the wrong number of words derails the rest.
class ArithmeticModeSweep : public ArithmeticBench {
 protected:
  // The address advances by the element size, so `count` is in elements, not bytes. Sizes other
  // than 1 and 2 are written as longs.
  void Fill(uint32_t address, uint32_t count, int size, uint32_t value) {
    for (uint32_t i = 0; i < count; ++i) {
      if (size == 1) bench.Write8(address + i, value);
      else if (size == 2) bench.Write16(address + 2 * i, value);
      else bench.Write32(address + 4 * i, value);
    }
  }
  void Start(uint32_t d0, uint32_t d1) {
    bench.A(0) = 0x3000;
    bench.D(0) = d0;
    bench.D(1) = d1;
    bench.D(2) = 2;
  }
};

// D1, A1 and the memory words all hold 1, so a source read from a wrong place or skipped shifts
// the sum away from 12. A0 must end where it began, so its increments and decrements have to
// cancel.
TEST_F(ArithmeticModeSweep, AddWordFromEveryMode) {
  Fill(0x3000, 6, 2, 1);
  Start(0, 1);
  bench.A(1) = 1;
  bench.Run("add_w_sources");
  EXPECT_EQ(bench.D(0), 12u);
  EXPECT_EQ(bench.A(0), 0x3000u);
}

TEST_F(ArithmeticModeSweep, SubtractLongIntoEveryMemoryMode) {
  Fill(0x3000, 5, 4, 10);
  Start(0, 1);
  bench.Run("sub_l_destinations");
  // The first long loses 3 and the other four lose 1 each, so a write that went to a neighbour
  // changes two of the totals.
  EXPECT_EQ(bench.Read32(0x3000), 7u);
  for (uint32_t address : {0x3004u, 0x3008u, 0x300Cu, 0x3010u}) EXPECT_EQ(bench.Read32(address), 9u) << std::hex << address;
  EXPECT_EQ(bench.A(0), 0x3000u);
}

TEST_F(ArithmeticModeSweep, AddImmediateByteToEveryMode) {
  Fill(0x3000, 6, 1, 0);
  // D0 starts with a bit above the byte, which the addition must keep: 0x100 becomes 0x101. The
  // byte at 0x3002 must stay 0.
  Start(0x100, 0);
  bench.Run("addi_b_destinations");
  EXPECT_EQ(bench.D(0), 0x101u);
  const uint32_t want[] = {3, 1, 0, 1, 1, 1};
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(bench.Read8(0x3000 + i), want[i]) << i;
  EXPECT_EQ(bench.A(0), 0x3000u);
}

TEST_F(ArithmeticModeSweep, AddQuickLongToEveryMode) {
  Fill(0x3000, 5, 4, 0);
  Start(0, 0);
  bench.Run("addq_l_destinations");
  EXPECT_EQ(bench.D(0), 3u);
  // Three additions of 3 land on the first long and one on each of the others.
  EXPECT_EQ(bench.Read32(0x3000), 9u);
  for (uint32_t address : {0x3004u, 0x3008u, 0x300Cu, 0x3010u}) EXPECT_EQ(bench.Read32(address), 3u) << std::hex << address;
}

TEST_F(ArithmeticModeSweep, CompareImmediateWithEveryMode) {
  Fill(0x3000, 6, 2, 1);
  Start(0, 1);
  // D7 carries the snippet's outcome and is cleared first, so a value left from before can't pass
  // for the expected 1.
  bench.D(7) = 0;
  bench.Run("cmpi_w_operands");
  EXPECT_EQ(bench.D(7), 1u);
  EXPECT_EQ(bench.A(0), 0x3000u);
}

TEST_F(ArithmeticModeSweep, NegateByteInEveryMode) {
  Fill(0x3000, 6, 1, 1);
  Start(1, 0);
  bench.Run("neg_b_operands");
  EXPECT_EQ(bench.D(0), 0xFFu);
  // An odd number of negations leaves 0xFF, so 1 goes to 0xFF, back to 1 and to 0xFF again. The
  // untouched byte at 0x3002 keeps its 1.
  const uint32_t want[] = {0xFF, 0xFF, 0x01, 0xFF, 0xFF, 0xFF};  // 0x3000 is negated three times
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(bench.Read8(0x3000 + i), want[i]) << i;
}

}  // namespace
