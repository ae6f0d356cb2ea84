// Shifts and rotates against a model that performs the plain definition one bit at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu_bench.h"

namespace {

// Runs guest shift and rotate snippets on a CpuBench and compares data registers, memory words and
// condition codes with expected values. Snippets are found by labels built from an operation name,
// a size suffix and a form, so these strings must match the labels in the "shifts" guest program.
// The register and quick-count tests go through CheckRegister, which gets its expectation from
// ModelShift; the tests with literal tables bypass the model, so a mistake in it cannot hide
// there. One bench serves a whole test, so registers and flags have to be set again before each
// run.
enum class Op { kAsl, kAsr, kLsl, kLsr, kRol, kRor, kRoxl, kRoxr };

struct OpName {
  Op op;
  const char* name;
};
constexpr OpName kOps[] = {{Op::kAsl, "asl"}, {Op::kAsr, "asr"}, {Op::kLsl, "lsl"},   {Op::kLsr, "lsr"},
                           {Op::kRol, "rol"}, {Op::kRor, "ror"}, {Op::kRoxl, "roxl"}, {Op::kRoxr, "roxr"}};

struct SizeName {
  // The width drives the model and the masks, while the suffix only selects the snippet, so the
  // two must agree.
  int bits;
  const char* suffix;
};
constexpr SizeName kSizes[] = {{8, "b"}, {16, "w"}, {32, "l"}};

// The result holds just the operand's low bits; a caller checking a full register has to merge in
// the untouched upper bits itself.
struct Outcome {
  uint32_t result;
  uint32_t ccr;
};

// The instruction as the 68000 family defines it: `count` single-bit steps on an n-bit operand.
Outcome ModelShift(Op op, int bits, uint32_t operand, uint32_t count, uint32_t ccr) {
  // The 64-bit type keeps the shift by 32 defined for long operands.
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  const uint64_t msb = uint64_t{1} << (bits - 1);
  uint64_t v = operand & mask;
  // Only X is taken from the incoming flags. A count of zero skips the loop, so X survives while V
  // and C come out clear.
  bool x = ccr & kX, c = false, overflow = false;
  for (uint32_t step = 0; step < count; ++step) {
    // Both end bits are sampled before the value moves, because the step below overwrites them.
    const bool top = v & msb, bottom = v & 1;
    switch (op) {
      case Op::kAsl:
      case Op::kLsl:
        v = (v << 1) & mask;
        // V is sticky: one sign change at any step sets it, even if a later step restores the
        // sign. Byte 0x40 shifted once becomes 0x80, which sets V; LSL never does.
        if (op == Op::kAsl && bool(v & msb) != top) overflow = true;
        c = x = top;
        break;
      case Op::kAsr:
        v = (v >> 1) | (top ? msb : 0);
        c = x = bottom;
        break;
      case Op::kLsr:
        v >>= 1;
        c = x = bottom;
        break;
      case Op::kRol:
        v = ((v << 1) | top) & mask;
        // Plain rotates set C but leave X alone, unlike the shifts above.
        c = top;
        break;
      case Op::kRor:
        v = (v >> 1) | (bottom ? msb : 0);
        c = bottom;
        break;
      case Op::kRoxl:
        // The old X enters at the bottom before the bit leaving the top replaces it. Swapping
        // these two lines would feed the outgoing bit straight back in.
        v = ((v << 1) | x) & mask;
        x = top;
        break;
      case Op::kRoxr:
        v = (v >> 1) | (x ? msb : 0);
        x = bottom;
        break;
    }
  }
  // For rotates through X, C mirrors X even when the count is zero, so this stands outside the
  // loop.
  if (op == Op::kRoxl || op == Op::kRoxr) c = x;
  const uint32_t flags = (x ? kX : 0) | ((v & msb) ? kN : 0) | (v == 0 ? kZ : 0) | (overflow ? kV : 0) | (c ? kC : 0);
  return {static_cast<uint32_t>(v), flags};
}

// Operands with the interesting bit patterns of each size, and other bits above the size that
// the instruction has to keep.
std::vector<uint32_t> Patterns(int bits) {
  // Shifting a 32-bit one by 32 is undefined, so the long size gets its mask as a literal.
  const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  const uint32_t msb = 1u << (bits - 1);
  // For bytes this gives 0xA5C3E100, for words 0xA5C30000 and for longs zero, since a long has no
  // bits above it.
  const uint32_t above = 0xA5C3E1F0u & ~mask;
  std::vector<uint32_t> values = {0,          1,          msb,        mask,       msb | 1,    mask >> 1,
                                  0x55555555, 0xAAAAAAAA, 0xC0C0C0C0, 0x40404040, 0x12345678, 0x87654321};
  for (uint32_t& value : values) value = (value & mask) | above;
  return values;
}

// Covers X both clear and set, each with the other four flags all clear and all set, so a stale
// flag or a lost X shows up.
constexpr uint32_t kStartFlags[] = {0, kX, kN | kZ | kV | kC, kX | kN | kZ | kV | kC};

class ShiftTest : public ::testing::Test {
 protected:
  void SetUp() override { bench.Load(GuestProgram::Get("shifts")); }
  uint32_t Label(const std::string& name) { return bench.program()->Address(name); }

  // Runs the snippet with D0 = operand, D1 = count register and the flags; checks D0, D1 and the
  // flags against the model for `count` steps.
  void CheckRegister(uint32_t address, Op op, int bits, uint32_t operand, uint32_t count_register, uint32_t count,
                     uint32_t flags, const std::string& what) {
    bench.D(0) = operand;
    bench.D(1) = count_register;
    bench.SetCCR(flags);
    bench.RunFrom(address);
    const Outcome expected = ModelShift(op, bits, operand, count, flags);
    const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    // Byte and word forms must leave the upper part of D0 as it was, so it is taken from the
    // operand, not from the model.
    const uint32_t expected_d0 = (operand & ~mask) | expected.result;
    ASSERT_EQ(bench.D(0), expected_d0) << what << std::hex << " operand " << operand << " count " << count_register
                                       << " flags " << flags;
    ASSERT_EQ(bench.CCR(), expected.ccr) << what << std::hex << " operand " << operand << " count "
                                         << count_register << " flags " << flags;
    // A failed ASSERT leaves only this helper; the calling loops go on to their next combination.
    ASSERT_EQ(bench.D(1), count_register) << what;
  }

  CpuBench bench;
};

// Every count 0 to 63 and register values above 63, which count modulo 64.
TEST_F(ShiftTest, RegisterCountsAgainstTheModel) {
  std::vector<uint32_t> counts;
  for (uint32_t count = 0; count < 64; ++count) counts.push_back(count);
  // Modulo 64 these are 0, 1, 0, 63 and 1.
  for (uint32_t count : {64u, 65u, 0x100u, 0x13Fu, 0xFFFFFFC1u}) counts.push_back(count);
  for (const OpName& op : kOps) {
    for (const SizeName& size : kSizes) {
      const std::string label = std::string(op.name) + "_" + size.suffix + "_reg";
      const uint32_t address = Label(label);
      for (uint32_t operand : Patterns(size.bits))
        for (uint32_t count : counts)
          for (uint32_t flags : kStartFlags) CheckRegister(address, op.op, size.bits, operand, count, count & 63, flags, label);
    }
  }
}

TEST_F(ShiftTest, QuickCountsAgainstTheModel) {
  for (const OpName& op : kOps) {
    for (const SizeName& size : kSizes) {
      for (uint32_t count : {1u, 7u, 8u}) {
        const std::string label = std::string(op.name) + "_" + size.suffix + "_q" + std::to_string(count);
        const uint32_t address = Label(label);
        // The count 8 is encoded as a zero field.
        EXPECT_EQ((bench.Read16(address) >> 9) & 7, count & 7) << label;
        // The low six bits of 0xDEAD0000 are zero, so a quick form that wrongly took its count
        // from D1 would not shift at all.
        for (uint32_t operand : Patterns(size.bits))
          for (uint32_t flags : kStartFlags) CheckRegister(address, op.op, size.bits, operand, 0xDEAD0000, count, flags, label);
      }
    }
  }
}

// Known results, independent of the model.
TEST_F(ShiftTest, KnownCases) {
  struct Case {
    const char* label;
    uint32_t d0, d1, flags;
    uint32_t want_d0, want_flags;
  };
  // ROXL.W turns a 17-bit ring of word and X, so 17 steps restore both. ROXR.L has 33 positions:
  // 63 steps equal 30, which brings bit 31 down to bit 1, giving 2.
  const Case cases[] = {
      {"asl_b_q1", 0x40, 0, 0, 0x80, kN | kV},
      {"asl_b_q1", 0xC0, 0, 0, 0x80, kX | kN | kC},
      {"lsr_b_q8", 0x80, 0, 0, 0, kX | kZ | kC},
      {"lsl_w_reg", 0x0001, 16, 0, 0, kX | kZ | kC},
      {"lsl_w_reg", 0x0001, 17, kX | kC, 0, kZ},
      {"asl_l_reg", 5, 40, kX | kC, 0, kZ | kV},
      {"asr_w_reg", 0x00008000, 20, 0, 0x0000FFFF, kX | kN | kC},
      {"lsr_l_reg", 0x80000000, 32, 0, 0, kX | kZ | kC},
      {"lsl_l_reg", 0x80000000, 64, kX | kV | kC, 0x80000000, kX | kN},
      {"lsl_l_reg", 0x80000000, 0x100, 0, 0x80000000, kN},
      {"lsl_l_reg", 0x80000000, 65, 0, 0, kX | kZ | kC},
      {"roxl_w_reg", 0xABCD1234, 17, kX, 0xABCD1234, kX | kC},
      {"roxl_w_reg", 0xABCD1234, 17, kC, 0xABCD1234, 0},
      {"roxr_b_reg", 0, 0, kX, 0, kX | kZ | kC},
      {"rol_b_reg", 0x81, 8, 0, 0x81, kN | kC},
      {"rol_b_reg", 0x80, 8, kX, 0x80, kX | kN},
      {"ror_l_q1", 1, 0, 0, 0x80000000, kN | kC},
      {"ror_w_reg", 0x8001, 32, 0, 0x8001, kN | kC},
      {"roxr_l_reg", 0x12345678, 33, kX, 0x12345678, kX | kC},
      {"roxr_l_reg", 0x80000000, 63, 0, 0x00000002, 0},
  };
  for (const Case& c : cases) {
    bench.D(0) = c.d0;
    bench.D(1) = c.d1;
    bench.SetCCR(c.flags);
    bench.Run(c.label);
    EXPECT_EQ(bench.D(0), c.want_d0) << c.label << " " << std::hex << c.d0 << " by " << c.d1;
    EXPECT_EQ(bench.CCR(), c.want_flags) << c.label << " " << std::hex << c.d0 << " by " << c.d1;
  }
}

// The count register is read before the shifted one: ASL.L D1,D1 shifts by D1's own low bits.
TEST_F(ShiftTest, CountRegisterThatIsAlsoShifted) {
  // The count is 0x44 modulo 64, but the whole 0x44 is shifted, giving 0x440.
  bench.D(1) = 0x00000044;  // count 4
  bench.Run("asl_l_self");
  EXPECT_EQ(bench.D(1), 0x00000440u);
}

// The memory forms shift one word by one: one read and one write of the word that (A0)+
// addressed, the flags as for a register word.
TEST_F(ShiftTest, MemoryWordsThroughPostIncrement) {
  constexpr uint32_t kAddress = 0x30010;
  bench.RecordPages(3, 1);
  for (const OpName& op : kOps) {
    const std::string label = std::string(op.name) + "_mem";
    const uint32_t address = Label(label);
    for (uint32_t operand : Patterns(16)) {
      // Drops the filler above the word, since the recorded accesses are compared with this value.
      operand &= 0xFFFF;
      for (uint32_t flags : kStartFlags) {
        bench.Write16(kAddress, operand);
        bench.A(0) = kAddress;
        bench.SetCCR(flags);
        // Discards entries from earlier passes, so the list compared below covers this run alone.
        bench.Accesses().clear();
        bench.RunFrom(address);
        const Outcome expected = ModelShift(op.op, 16, operand, 1, flags);
        ASSERT_EQ(bench.Read16(kAddress), expected.result) << label << std::hex << " " << operand;
        ASSERT_EQ(bench.CCR(), expected.ccr) << label << std::hex << " " << operand << " flags " << flags;
        ASSERT_EQ(bench.A(0), kAddress + 2) << label;
        // Order matters here: the read of the old word comes first, then the write of the new one.
        const std::vector<MemoryAccess> want = {{kAddress, 2, false, operand}, {kAddress, 2, true, expected.result}};
        ASSERT_EQ(bench.Accesses(), want) << label;
      }
    }
  }
}

// The other memory modes: each reads and writes the word at its own address.
TEST_F(ShiftTest, MemoryWordsInTheOtherModes) {
  struct Case {
    const char* label;
    uint32_t address;
    uint32_t word, flags;
    // Only the predecrement row expects A0 to move.
    uint32_t want_word, want_flags, want_a0;
  };
  constexpr uint32_t kA0 = 0x30010;
  const Case cases[] = {
      {"rol_w_ind", kA0, 0x8001, 0, 0x0003, kC, kA0},
      {"asl_w_predec", kA0 - 2, 0x4000, kX, 0x8000, kN | kV, kA0 - 2},
      {"ror_w_disp", kA0 + 6, 0x0001, 0, 0x8000, kN | kC, kA0},
      {"lsr_w_index", kA0 + 4, 0x0001, 0, 0x0000, kX | kZ | kC, kA0},
      {"asr_w_absw", 0x3000, 0x8000, 0, 0xC000, kN, kA0},
      {"roxl_w_absl", 0x30020, 0x8000, kX, 0x0001, kX | kC, kA0},
  };
  for (const Case& c : cases) {
    bench.A(0) = kA0;
    bench.D(2) = 6;
    bench.Write16(c.address, c.word);
    bench.SetCCR(c.flags);
    bench.Run(c.label);
    EXPECT_EQ(bench.Read16(c.address), c.want_word) << c.label;
    EXPECT_EQ(bench.CCR(), c.want_flags) << c.label;
    EXPECT_EQ(bench.A(0), c.want_a0) << c.label;
  }
}

}  // namespace
