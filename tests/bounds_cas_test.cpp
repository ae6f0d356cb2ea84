// CHK, CHK2/CMP2, CAS, CAS2, MOVES, and the module calls that take the illegal-instruction path.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <vector>

#include "cpu_bench.h"

namespace {

// Runs single instructions and labelled guest snippets on a CpuBench, then compares registers,
// condition codes, memory and stacked exception frames with literals or with small models on
// 64-bit integers. Signed feeds both the CHK expectation and CompareCcr, which predicts the flags
// of CAS and CAS2. Tests put code, operands and starting flags in place before Step or Run, and
// start recording accesses after the operands are written, so the expected lists hold just what
// the instruction does. The CHK tests and the illegal-word test run in both CPU builds; the tests
// between them need KELB_CPU_68020.
constexpr uint32_t kP = CpuBench::kInstructionSlot;
constexpr uint32_t kSsp = CpuBench::kSupervisorStack;

// Keeps the low bytes of value and subtracts 2^bits when the sign bit is set, so garbage above the
// operand has no effect: 0xA5A58000 at 2 bytes becomes 0x8000 = 32768, then 32768 - 65536 =
// -32768. The 64-bit type leaves room for 2^32 when bytes is 4; a size of 8 would shift by the
// full width.
int64_t Signed(uint32_t value, int bytes) {
  const int bits = 8 * bytes;
  const int64_t v = value & ((int64_t{1} << bits) - 1);
  return v >= (int64_t{1} << (bits - 1)) ? v - (int64_t{1} << bits) : v;
}

// CHK Dn against a bound in D1: out of bounds below 0 (N = 1) or above the bound (N = 0); Z, V
// and C never change, and neither does N while Dn is in bounds.
TEST(BoundsTest, ChkFlagsAndExceptionOverATable) {
  struct Size {
    const char* name;
    uint16_t opcode;  // CHK D1,D0
    int bytes;
    // Serves as the list of Dn values and as the list of bounds, so each ordered pair is tried: 64
    // for CHK.W and 36 for CHK.L. Word entries must fit in 16 bits, because the garbage is ORed in
    // above them.
    std::vector<uint32_t> values;
  };
  const Size sizes[] = {
      {"CHK.W", 0x4181, 2, {0x8000, 0xFFFE, 0xFFFF, 0x0000, 0x0001, 0x0002, 0x7FFE, 0x7FFF}},
      {"CHK.L", 0x4101, 4, {0x80000000, 0xFFFFFFFF, 0x00000000, 0x00000001, 0x00010000, 0x7FFFFFFF}},
  };
  CpuBench bench;
  for (const Size& size : sizes) {
    for (uint32_t value : size.values) {
      for (uint32_t bound : size.values) {
        // N starts clear in one run and set in the other, so a trap has to be seen both setting it
        // and clearing it, and an in-bounds check has to leave it as it was.
        for (uint32_t ccr : {kX | kZ | kV | kC, kN}) {
          // A word check must ignore the upper halves of both registers. With 0xA5A5 there, a
          // comparison of 32 bits would see 0x0001 as a negative number and trap.
          const uint32_t garbage = size.bytes == 2 ? 0xA5A50000 : 0;
          bench.D(0) = garbage | value;
          bench.D(1) = garbage | bound;
          bench.SetSR(0x2700 | ccr);
          // The bench is shared by the whole table and each trap leaves a frame on the stack, so
          // A7 goes back to the top before each step.
          bench.A(7) = kSsp;
          bench.LoadCode(kP, {size.opcode});
          bench.SetPC(kP);
          bench.Step();
          const int64_t v = Signed(value, size.bytes), b = Signed(bound, size.bytes);
          // A negative bound traps whatever the value: 0 against 0xFFFF is 0 > -1, which is above
          // the bound and clears N, while -2 against -1 is below zero and sets N.
          const bool trap = v < 0 || v > b;
          const uint32_t expected_ccr = trap ? (ccr & ~kN) | (v < 0 ? kN : 0) : ccr;
          const std::string what = std::string(size.name) + " value " + std::to_string(v) + " bound " + std::to_string(b);
          EXPECT_EQ(bench.D(0), garbage | value) << what;
          if (!trap) {
            // Reaching the next instruction shows that no exception was taken; the rest of the
            // loop body reads a frame that exists only after a trap.
            EXPECT_EQ(bench.PC(), kP + 2) << what;
            EXPECT_EQ(bench.CCR(), expected_ccr) << what;
            continue;
          }
          ASSERT_EQ(bench.TakenVector(), 6) << what;
          const StackedFrame frame = bench.FrameAt(bench.A(7));
          EXPECT_EQ(frame.sr, 0x2700 | expected_ccr) << what;
          EXPECT_EQ(frame.pc, kP + 2) << what;
          // The upper four bits are frame format 2, which carries the instruction address, and the
          // rest is the vector offset: 6 * 4 = 0x18.
          EXPECT_EQ(frame.format, 0x2018u) << what;
          // The two addresses in the frame differ: pc is where execution resumes, after the
          // one-word CHK, and this one is the CHK itself.
          EXPECT_EQ(frame.instruction, kP) << what;
          EXPECT_EQ(bench.CCR(), expected_ccr) << what;
        }
      }
    }
  }
}

TEST(BoundsTest, ChkWithMemoryBounds) {
  const GuestProgram& program = GuestProgram::Get("bounds_cas");
  {
    CpuBench bench;
    bench.Load(program);
    bench.A(0) = 0x3000;
    bench.Write16(0x3004, 100);
    bench.D(0) = 101;
    bench.Run("chk_word_d16");
    ASSERT_EQ(bench.TakenVector(), 6);
    const StackedFrame frame = bench.FrameAt(bench.A(7));
    // This form has a displacement word, so the stacked PC must lie beyond it and not just two
    // bytes after the opcode.
    EXPECT_EQ(frame.pc, program.Address("after_chk_word"));
    EXPECT_EQ(frame.instruction, program.Address("chk_word_d16"));
    EXPECT_EQ(frame.sr & kN, 0u);
  }
  {
    CpuBench bench;
    bench.Load(program);
    bench.A(0) = 0x3000;
    bench.Write16(0x3000, 0x7FFF);
    bench.D(0) = 0x00008000;  // negative whatever the bound
    bench.Run("chk_word_postinc");
    ASSERT_EQ(bench.TakenVector(), 6);
    EXPECT_EQ(bench.A(0), 0x3002u);  // the step happened before the exception
    EXPECT_EQ(bench.FrameAt(bench.A(7)).sr & kN, kN);
  }
  {
    CpuBench bench;
    bench.Load(program);
    // As signed values 0 is above the bound -1, so the check traps. An unsigned comparison would
    // find 0 below 0xFFFFFFFF and let it pass. N starts set and must come out clear, since D0 is
    // not negative.
    bench.D(1) = 0xFFFFFFFF;
    bench.D(0) = 0;
    bench.SetCCR(kN);
    bench.Run("chk_long_register");
    ASSERT_EQ(bench.TakenVector(), 6);
    EXPECT_EQ(bench.FrameAt(bench.A(7)).sr & kN, 0u);
  }
}

#if KELB_CPU_68020

// N, Z, V and C of the comparison m - d at a size, computed on wide integers.
uint32_t CompareCcr(uint32_t m, uint32_t d, int bytes) {
  const int64_t mask = (int64_t{1} << (8 * bytes)) - 1;
  // Exact, because 64 bits hold any difference of two 32-bit values. V then means that it does not
  // fit the operand size: for bytes 0x80 and 0x01 it is -128 - 1 = -129, below -128.
  const int64_t signed_difference = Signed(m, bytes) - Signed(d, bytes);
  // The difference as the CPU would store it, wrapped to the operand size, gives N and Z. For
  // bytes 1 and 2 it is -1 & 0xFF = 0xFF, so N is set; C comes from the unsigned comparison 1 < 2.
  const int64_t difference = (static_cast<int64_t>(m & mask) - static_cast<int64_t>(d & mask)) & mask;
  const int64_t limit = int64_t{1} << (8 * bytes - 1);
  uint32_t ccr = 0;
  if (difference >= limit) ccr |= kN;
  if (difference == 0) ccr |= kZ;
  if (signed_difference >= limit || signed_difference < -limit) ccr |= kV;
  if ((m & mask) < (d & mask)) ccr |= kC;
  return ccr;
}

// CMP2 and CHK2 with the bounds pair at A1 (or A1 + 2): Z on either bound, C outside them. Bounds
// whose lower value is above the upper one as signed values are compared as unsigned values.
TEST(BoundsTest, Cmp2AndChk2) {
  struct Case {
    const char* label;
    // Size of one bound and also the distance from the lower bound to the upper one in memory.
    int bytes;
    uint32_t lower, upper;
    int reg;  // 0 for D0, 8 for A0
    uint32_t value;
    bool z, c;
  };
  // The wanted Z and C are literals, not computed by a model. They are independent of each other:
  // with bounds 0x05 and 0x03 the value 0x05 equals a bound and still lies outside, so both are
  // set.
  const Case cases[] = {
      {"cmp2_byte_a0", 1, 0x10, 0x7F, 8, 0x00000080, false, true},  // A0 counts in all 32 bits
      {"cmp2_byte_d0", 1, 0x10, 0x7F, 0, 0x12345650, false, false},  // only D0's low byte counts
      {"cmp2_byte_d0", 1, 0x10, 0x7F, 0, 0x00000010, true, false},
      {"cmp2_byte_d0", 1, 0x10, 0x7F, 0, 0x0000007F, true, false},
      {"cmp2_byte_d0", 1, 0x10, 0x7F, 0, 0x0000000F, false, true},
      {"cmp2_byte_d0", 1, 0x10, 0x7F, 0, 0x00000080, false, true},  // -128 as a signed byte
      {"cmp2_word_d0", 2, 0x8000, 0x0100, 0, 0x00000100, true, false},
      {"cmp2_word_d0", 2, 0x8000, 0x0100, 0, 0xFFFF8001, false, false},
      {"cmp2_word_d0", 2, 0x8000, 0x0100, 0, 0x00000101, false, true},
      {"cmp2_long_d0", 4, 0xFFFFFFFB, 0x00000005, 0, 0xFFFFFFFB, true, false},
      {"cmp2_long_d0", 4, 0xFFFFFFFB, 0x00000005, 0, 0x00000006, false, true},
      {"cmp2_long_d0", 4, 0xFFFFFFFB, 0x00000005, 0, 0x80000000, false, true},
      // Unsigned bounds whose upper one has its top bit set.
      {"cmp2_byte_d0", 1, 0x10, 0x90, 0, 0x50, false, false},
      {"cmp2_byte_d0", 1, 0x10, 0x90, 0, 0x80, false, false},
      {"cmp2_byte_d0", 1, 0x10, 0x90, 0, 0x90, true, false},
      {"cmp2_byte_d0", 1, 0x10, 0x90, 0, 0xA0, false, true},
      {"cmp2_byte_d0", 1, 0x10, 0x90, 0, 0x05, false, true},
      {"cmp2_word_d0", 2, 0x0010, 0xFFF0, 0, 0x8000, false, false},
      {"cmp2_word_d0", 2, 0x0010, 0xFFF0, 0, 0xFFF8, false, true},
      {"cmp2_word_d0", 2, 0x0010, 0xFFF0, 0, 0x0008, false, true},
      // Bounds that are reversed in both senses: everything is outside.
      {"cmp2_byte_d0", 1, 0x05, 0x03, 0, 0x04, false, true},
      {"cmp2_byte_d0", 1, 0x05, 0x03, 0, 0x05, true, true},
      // CHK2 sets the same flags and traps on C.
      {"chk2_word_d0", 2, 0x8000, 0x0100, 0, 0x00000100, true, false},
      {"chk2_word_d0", 2, 0x8000, 0x0100, 0, 0x00000101, false, true},
      {"chk2_byte_d16", 1, 0x20, 0x30, 0, 0x31, false, true},
      {"chk2_byte_d16", 1, 0x20, 0x30, 0, 0x25, false, false},
  };
  const GuestProgram& program = GuestProgram::Get("bounds_cas");
  for (const Case& c : cases) {
    // Between them the two starting values have each flag both set and clear, so a stale Z or C is
    // noticed, and so is any change to N, V or X.
    for (uint32_t ccr_in : {kN | kV | kX, kZ | kC}) {
      CpuBench bench;
      bench.Load(program);
      const std::string label = c.label;
      // Searching from position 0 makes this a prefix test, so the snippet's label decides whether
      // a set C must also trap. A new CHK2 snippet needs a label that starts with chk2.
      const bool chk2 = label.rfind("chk2", 0) == 0;
      // A1 stays at 0x3000 for each case; the d16 snippet adds its own displacement of 2, so its
      // pair has to be written there.
      const uint32_t pair = 0x3000 + (label == "chk2_byte_d16" ? 2 : 0);
      bench.A(1) = 0x3000;
      auto write = [&](uint32_t address, uint32_t value) {
        if (c.bytes == 1) bench.Write8(address, value);
        else if (c.bytes == 2) bench.Write16(address, value);
        else bench.Write32(address, value);
      };
      write(pair, c.lower);
      write(pair + c.bytes, c.upper);
      if (c.reg == 8) bench.A(0) = c.value;
      else bench.D(0) = c.value;
      bench.SetCCR(ccr_in);
      bench.Run(c.label);
      const std::string what = label + " value " + std::to_string(c.value) + " bounds " + std::to_string(c.lower) +
                               "," + std::to_string(c.upper);
      const uint32_t expected = (ccr_in & (kN | kV | kX)) | (c.z ? kZ : 0) | (c.c ? kC : 0);
      // Checked before the trap is looked at, so it also covers a CHK2 that trapped: the flags
      // must survive exception entry.
      EXPECT_EQ(bench.CCR(), expected) << what;
      if (chk2 && c.c) {
        ASSERT_EQ(bench.TakenVector(), 6) << what;
        const StackedFrame frame = bench.FrameAt(bench.A(7));
        EXPECT_EQ(frame.format, 0x2018u);
        EXPECT_EQ(frame.instruction, program.Address(c.label)) << what;
        // The opcode and the extension word take 4 bytes, and the displacement word of the d16
        // form makes it 6.
        EXPECT_EQ(frame.pc, program.Address(c.label) + (label == "chk2_byte_d16" ? 6 : 4)) << what;
      } else {
        EXPECT_EQ(bench.TakenVector(), -1) << what;
      }
    }
  }
}

// CAS.B over every pair of memory byte and compare byte: CMP's flags, and the swap on equality.
TEST(CasTest, ByteCasEveryPairAgainstAWideModel) {
  CpuBench bench;
  // The extension word names both registers: 0x0040 has 1 in the update field (bits 8 to 6) and 0
  // in the compare field (bits 2 to 0). The code is loaded once, so the loop only has to reset the
  // PC.
  bench.LoadCode(kP, {0x0AD0, 0x0040});  // CAS.B D0,D1,(A0)
  bench.A(0) = 0x3000;
  for (uint32_t m = 0; m < 256; ++m) {
    for (uint32_t d = 0; d < 256; ++d) {
      bench.Write8(0x3000, m);
      // The upper 24 bits are a pattern that must survive both outcomes, since a byte CAS replaces
      // at most the low byte of the compare register.
      bench.D(0) = 0xABCDEF00 | d;
      bench.D(1) = 0x123456C3;
      bench.SetCCR(kX);
      bench.SetPC(kP);
      bench.Step();
      EXPECT_EQ(bench.CCR(), kX | CompareCcr(m, d, 1)) << m << " " << d;
      if (m == d) {
        EXPECT_EQ(bench.Read8(0x3000), 0xC3u);
        EXPECT_EQ(bench.D(0), 0xABCDEF00 | d);
      } else {
        EXPECT_EQ(bench.Read8(0x3000), m);
        // On a mismatch the byte found in memory replaces the compare byte, which is what lets a
        // guest loop retry without another load.
        EXPECT_EQ(bench.D(0), 0xABCDEF00 | m);
      }
    }
  }
}

TEST(CasTest, CasWordAndLong) {
  struct Case {
    const char* name;
    std::vector<uint16_t> words;
    int bytes;
    uint32_t memory, compare;
  };
  // Flags come from memory minus compare register. 0x7FFF - 0x8000 gives N, V and C, while 0x8000
  // - 0x0001 gives 0x7FFF with V alone, so swapping the operands would be noticed.
  const Case cases[] = {
      {"CAS.W equal", {0x0CD0, 0x0040}, 2, 0x8000, 0x8000},
      {"CAS.W below", {0x0CD0, 0x0040}, 2, 0x7FFF, 0x8000},
      {"CAS.W above", {0x0CD0, 0x0040}, 2, 0x8000, 0x0001},
      {"CAS.L equal", {0x0ED0, 0x0040}, 4, 0x11112222, 0x11112222},
      {"CAS.L signed overflow", {0x0ED0, 0x0040}, 4, 0x80000000, 0x00000001},
      {"CAS.L negative", {0x0ED0, 0x0040}, 4, 0x00000001, 0x00000002},
  };
  for (const Case& c : cases) {
    CpuBench bench;
    bench.A(0) = 0x3000;
    if (c.bytes == 2) bench.Write16(0x3000, c.memory);
    else bench.Write32(0x3000, c.memory);
    const uint32_t upper = c.bytes == 2 ? 0x55550000 : 0;
    bench.D(0) = upper | c.compare;
    bench.D(1) = 0xCAFEBABE;
    // All five flags start set, the opposite of the byte sweep, so N, Z, V and C must be actively
    // cleared where the comparison does not give them.
    bench.SetCCR(kX | kN | kZ | kV | kC);
    bench.LoadCode(kP, c.words);
    bench.SetPC(kP);
    bench.Step();
    EXPECT_EQ(bench.CCR(), kX | CompareCcr(c.memory, c.compare, c.bytes)) << c.name;
    const uint32_t in_memory = c.bytes == 2 ? bench.Read16(0x3000) : bench.Read32(0x3000);
    if (c.memory == c.compare) {
      EXPECT_EQ(in_memory, c.bytes == 2 ? 0xBABEu : 0xCAFEBABEu) << c.name;
      EXPECT_EQ(bench.D(0), upper | c.compare) << c.name;
    } else {
      EXPECT_EQ(in_memory, c.memory) << c.name;
      EXPECT_EQ(bench.D(0), upper | c.memory) << c.name;
    }
  }
}

// The memory operand is accessed once to read it, and once more to write it only on equality;
// (An)+ and -(An) step by the size, by 2 for a byte on A7.
TEST(CasTest, CasAccessesAndAddressSteps) {
  const GuestProgram& program = GuestProgram::Get("bounds_cas");
  {
    CpuBench bench;
    bench.Load(program);
    // Memory holds 0x1234 and D0's low word 0x5678, so nothing is written. The low word of D0 is
    // still loaded and A0 still steps by 2.
    bench.A(0) = 0x30010;
    bench.Write16(0x30010, 0x1234);
    bench.D(0) = 0xAAAA5678;
    bench.RecordPages(3, 1);
    bench.Run("cas_word_postinc");
    const std::vector<MemoryAccess> only_read = {{0x30010, 2, false, 0x1234}};
    EXPECT_EQ(bench.Accesses(), only_read);
    EXPECT_EQ(bench.D(0), 0xAAAA1234u);
    EXPECT_EQ(bench.A(0), 0x30012u);
    EXPECT_EQ(bench.CCR() & kZ, 0u);
  }
  {
    CpuBench bench;
    bench.Load(program);
    // A byte on A7 moves the pointer by 2 to keep the stack even, so the operand is at 0x30100 - 2
    // = 0x300FE and not at 0x300FF.
    bench.A(7) = 0x30100;
    bench.Write8(0x300FE, 0x42);
    bench.D(0) = 0x42;
    bench.D(1) = 0x99;
    bench.RecordPages(3, 1);
    bench.Run("cas_byte_a7");
    const std::vector<MemoryAccess> read_and_write = {{0x300FE, 1, false, 0x42}, {0x300FE, 1, true, 0x99}};
    EXPECT_EQ(bench.Accesses(), read_and_write);
    EXPECT_EQ(bench.A(7), 0x300FEu);
    EXPECT_EQ(bench.CCR() & kZ, kZ);
  }
  {
    CpuBench bench;
    bench.Load(program);
    bench.A(0) = 0x3000;
    bench.Write32(0x3000, 0x11112222);
    bench.D(0) = 0x11112222;
    bench.D(1) = 0xCAFEBABE;
    bench.Run("cas_long");
    EXPECT_EQ(bench.Read32(0x3000), 0xCAFEBABEu);
    EXPECT_EQ(bench.D(0), 0x11112222u);
    EXPECT_EQ(bench.CCR() & kZ, kZ);
  }
}

// CAS2 with Dc1 = D0, Dc2 = D2, Du1 = D1, Du2 = D3 and the addresses in A0 and A1 (or D4 and D5).
TEST(CasTest, Cas2) {
  struct Case {
    const char* name;
    const char* label;
    int bytes;
    uint32_t m1, m2, dc1, dc2;
  };
  const Case cases[] = {
      {"long, both equal", "cas2_long", 4, 0x11111111, 0x22222222, 0x11111111, 0x22222222},
      {"long, first unequal: no second comparison", "cas2_long", 4, 0x00000001, 0x00000005, 0x00000002, 0x00000005},
      {"long, second unequal", "cas2_long", 4, 0x11111111, 0x00000003, 0x11111111, 0x00000007},
      {"word, both equal", "cas2_word", 2, 0x1111, 0x2222, 0x1111, 0x2222},
      {"word, first unequal", "cas2_word", 2, 0x8000, 0x2222, 0x0001, 0x2222},
      {"word, second unequal", "cas2_word", 2, 0x1111, 0x7FFF, 0x1111, 0xFFFF},
      {"word through data registers", "cas2_word_data_registers", 2, 0x1111, 0x2222, 0x1111, 0x2222},
  };
  constexpr uint32_t kFirst = 0x30000, kSecond = 0x30100;
  const GuestProgram& program = GuestProgram::Get("bounds_cas");
  for (const Case& c : cases) {
    CpuBench bench;
    bench.Load(program);
    // Both register pairs get the addresses, so the same setup serves the snippets that address
    // through A0 and A1 and the one that uses D4 and D5.
    bench.A(0) = bench.D(4) = kFirst;
    bench.A(1) = bench.D(5) = kSecond;
    auto write = [&](uint32_t address, uint32_t value) {
      if (c.bytes == 2) bench.Write16(address, value);
      else bench.Write32(address, value);
    };
    write(kFirst, c.m1);
    write(kSecond, c.m2);
    const uint32_t upper = c.bytes == 2 ? 0x55550000 : 0;
    bench.D(0) = upper | c.dc1;
    bench.D(2) = upper | c.dc2;
    bench.D(1) = 0xAAAA1234;
    bench.D(3) = 0xBBBB5678;
    bench.SetCCR(kX);
    bench.RecordPages(3, 1);
    bench.Run(c.label);
    const bool first_equal = c.m1 == c.dc1;
    const bool both_equal = first_equal && c.m2 == c.dc2;
    // The second comparison sets the flags only if the first found equality. In the case 1 against
    // 2, then 5 against 5, the flags must be N and C from 1 - 2; a second comparison would leave
    // Z.
    const uint32_t flags = first_equal ? CompareCcr(c.m2, c.dc2, c.bytes) : CompareCcr(c.m1, c.dc1, c.bytes);
    EXPECT_EQ(bench.CCR(), kX | flags) << c.name;
    // Both operands are read, in this order, even when the first comparison already fails, because
    // the second value is still needed for D2.
    std::vector<MemoryAccess> expected = {{kFirst, c.bytes, false, c.m1}, {kSecond, c.bytes, false, c.m2}};
    if (both_equal) {
      const uint32_t mask = c.bytes == 2 ? 0xFFFF : 0xFFFFFFFF;
      // The writes follow both reads, first operand first. A word swap stores just the low halves,
      // 0x1234 and 0x5678.
      expected.push_back({kFirst, c.bytes, true, 0xAAAA1234 & mask});
      expected.push_back({kSecond, c.bytes, true, 0xBBBB5678 & mask});
      EXPECT_EQ(bench.D(0), upper | c.dc1) << c.name;
      EXPECT_EQ(bench.D(2), upper | c.dc2) << c.name;
    } else {
      // One mismatch loads both compare registers, including the one that matched, and a word load
      // keeps the upper half.
      EXPECT_EQ(bench.D(0), upper | c.m1) << c.name;
      EXPECT_EQ(bench.D(2), upper | c.m2) << c.name;
    }
    EXPECT_EQ(bench.Accesses(), expected) << c.name;
  }
}

// MOVES goes through the ordinary map whatever SFC and DFC hold.
TEST(MovesTest, BothDirections) {
  const GuestProgram& program = GuestProgram::Get("bounds_cas");
  auto bench_for = [&](CpuBench& bench) {
    bench.Load(program);
    m68k_cpu.sfc = m68k_cpu.dfc = 7;
    bench.A(0) = 0x30000;
    // The first byte, 0x80, and the first word, 0x8001, both have their top bit set, so the tests
    // below can tell a sign-extended load from a partial one.
    bench.Write32(0x30000, 0x8001C3D4);
    bench.Write32(0x30008, 0x0BADF00D);
  };
  {
    CpuBench bench;
    bench_for(bench);
    bench.Run("moves_word_to_a3");
    // A word loaded into an address register is sign-extended to 32 bits.
    EXPECT_EQ(bench.A(3), 0xFFFF8001u);
  }
  {
    CpuBench bench;
    bench_for(bench);
    bench.D(2) = 0x12345678;
    bench.Run("moves_byte_to_d2");
    // A data register takes just the byte: 0x78 becomes 0x80 and the upper 24 bits stay, with no
    // sign extension.
    EXPECT_EQ(bench.D(2), 0x12345680u);
    EXPECT_EQ(bench.A(0), 0x30001u);
  }
  {
    CpuBench bench;
    bench_for(bench);
    bench.A(7) = 0x30100;
    bench.D(0) = 0xAAAAAA5A;
    bench.RecordPages(3, 1);
    bench.Run("moves_byte_push");
    // A single write and no read, at A7 - 2, holding the low byte of D0.
    const std::vector<MemoryAccess> write = {{0x300FE, 1, true, 0x5A}};
    EXPECT_EQ(bench.Accesses(), write);
    EXPECT_EQ(bench.A(7), 0x300FEu);
  }
  {
    CpuBench bench;
    bench_for(bench);
    bench.Run("moves_long_self_postinc");
    EXPECT_EQ(bench.Read32(0x30000), 0x30000u);  // the register as it was before the step
    EXPECT_EQ(bench.A(0), 0x30004u);
  }
  {
    CpuBench bench;
    bench_for(bench);
    bench.Run("moves_long_d16");
    EXPECT_EQ(bench.D(4), 0x0BADF00Du);
  }
}

#endif

// Words that end the program: the module calls everywhere, and on the 68010 class every 68020
// instruction of this group. No extension word is read.
TEST(BoundsCasDeathTest, IllegalForms) {
  struct Case {
    std::vector<uint16_t> words;
    // Holds the first opcode word and the address in kP, both in hex, so a change of kP has to be
    // carried over to these strings.
    const char* message;
  };
  const Case cases[] = {
      {{0x06D0, 0x0000}, "Kelb: Illegal instruction: 06d0 at 00020000"},  // CALLM #0,(A0)
      {{0x06C8}, "Kelb: Illegal instruction: 06c8 at 00020000"},          // RTM A0
#if !KELB_CPU_68020
      {{0x00D1, 0x0800}, "Kelb: Illegal instruction: 00d1 at 00020000"},  // CHK2.B (A1),D0
      {{0x0AD0, 0x0040}, "Kelb: Illegal instruction: 0ad0 at 00020000"},  // CAS.B D0,D1,(A0)
      {{0x0CFC, 0x8040, 0x90C2}, "Kelb: Illegal instruction: 0cfc at 00020000"},
      {{0x0E10, 0x0800}, "Kelb: Illegal instruction: 0e10 at 00020000"},  // MOVES.B D0,(A0)
#endif
  };
  for (const Case& c : cases) {
    CpuBench bench;
    bench.LoadCode(kP, c.words);
    bench.SetPC(kP);
    // The step runs in a child process that must end by SIGUSR2 with the message on stderr. An
    // instruction that simply completes fails the test, and the test process itself goes on to the
    // next case.
    EXPECT_EXIT(bench.Step(), testing::KilledBySignal(SIGUSR2), c.message);
  }
}

}  // namespace
