// MOVE, MOVEA, MOVEQ, LEA, PEA, EXG, SWAP, EXT, EXTB, CLR and TST: results, the flags against a
// model of their own, and the data accesses they make.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "access_log.h"
#include "cpu_bench.h"

namespace {

// Drives 68k data-movement instructions on a CpuBench and compares the registers, flags and data
// accesses that result with expectations computed or tabled here. Instructions come from two
// sources: labelled snippets of the guest program named here, started with Run or StepOver, and
// opcode words assembled in the loops and started with RunWords when a register field has to be
// swept. NzModel and Merge give the expected flags and partly replaced registers for the sweeps.
// Tests about memory traffic call RecordEverything first and then compare the whole access list,
// so an extra read fails as surely as a wrong write.
const GuestProgram& Program() { return GuestProgram::Get("data_movement"); }

// RunWords overwrites this address on each call. The tests that use it do not load the guest
// program, so the two code sources do not meet in one bench.
constexpr uint32_t kScratchCode = 0x2000;
constexpr uint32_t kAllFlags = kX | kN | kZ | kV | kC;

// Runs instruction words written by the test, followed by a STOP.
void RunWords(CpuBench& bench, std::vector<uint16_t> words) {
  // STOP takes an immediate word, so both words go in, in this order. The vector is a by-value
  // copy, which leaves the caller's list as it was.
  words.push_back(0x4E72);
  words.push_back(0x2700);
  bench.LoadCode(kScratchCode, words);
  bench.RunFrom(kScratchCode);
}

// N and Z of a value of the given byte size; V and C are clear.
uint32_t NzModel(uint64_t value, int bytes) {
  // The 64-bit one keeps the shift defined for 4 bytes, where a 32-bit one would be shifted by its
  // full width. Sizes up to 7 bytes work; the callers pass 1, 2 or 4.
  const uint64_t mask = (uint64_t{1} << (8 * bytes)) - 1;
  const bool negative = (value >> (8 * bytes - 1)) & 1;
  // The sign is taken at the operand's size, not the register's. For 0xC3C3C380 at 1 byte the mask
  // is 0xFF and bit 7 is set, giving N; 0xC3C3C300 gives Z although the register is not zero.
  return (negative ? kN : 0) | ((value & mask) == 0 ? kZ : 0);
}

// Expected register after a write of the given size: the low bytes come from value, the rest from
// old_value. Merge(0xA5A5A5A5, 0x8000, 2) is 0xA5A58000.
uint32_t Merge(uint32_t old_value, uint32_t value, int bytes) {
  // Four bytes need their own case because shifting a 32-bit one by 32 is undefined in C++.
  const uint32_t mask = bytes == 4 ? 0xFFFFFFFF : (1u << (8 * bytes)) - 1;
  return (old_value & ~mask) | (value & mask);
}

TEST(DataMovementTest, MoveKeepsTheBitsAboveItsSizeAndSetsNz) {
  CpuBench bench;
  bench.Load(Program());
  // The values sit on both sides of the word and long sign bits. Some, such as 0x00FF0000, have a
  // zero low word, so Z differs between the word and long forms.
  std::vector<uint32_t> values = {0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                  0x12345678, 0x00FF0000, 0xFFFF0000, 0x00008001};
  for (uint32_t v = 0; v < 256; ++v) values.push_back(0xC3C3C300 | v);  // every byte value
  const struct {
    const char* label;
    int bytes;
  } sizes[] = {{"mv_byte", 1}, {"mv_word", 2}, {"mv_long", 4}};
  for (const auto& size : sizes) {
    for (uint32_t value : values) {
      // MOVE leaves X alone, so both states of it are tried.
      for (uint32_t x : {0u, kX}) {
        bench.D(0) = 0xA5A5A5A5;
        bench.D(1) = value;
        // N, Z, V and C all start set, so a flag that the instruction fails to clear shows up in
        // the comparison.
        bench.SetCCR(x | kN | kZ | kV | kC);
        bench.Run(size.label);
        ASSERT_EQ(bench.D(0), Merge(0xA5A5A5A5, value, size.bytes)) << size.label << std::hex << " " << value;
        ASSERT_EQ(bench.CCR(), x | NzModel(value, size.bytes)) << size.label << std::hex << " " << value;
      }
    }
  }
  // Here all four lower flags have to change: N starts clear and must be set by 0x80, while Z, V
  // and C start set and must go. X stays.
  bench.D(0) = 0x12345678;
  bench.SetCCR(kX | kZ | kV | kC);
  bench.Run("mv_byte_80");
  EXPECT_EQ(bench.D(0), 0x12345680u);
  EXPECT_EQ(bench.CCR(), kX | kN);
}

TEST(DataMovementTest, MoveqEveryRegisterAndValue) {
  CpuBench bench;
  for (uint32_t reg = 0; reg < 8; ++reg) {
    for (uint32_t data = 0; data < 256; ++data) {
      // Each register holds its own number in the low bits, so a write to the wrong register is
      // caught below.
      for (uint32_t n = 0; n < 8; ++n) bench.D(static_cast<int>(n)) = 0x5A5A0000 | n;
      const uint32_t x = data & 1 ? kX : 0;
      bench.SetCCR(x | kV | kC);
      // The register goes into bits 11-9 and the data into the low byte: D3 with 0x80 is 0x7680.
      RunWords(bench, {static_cast<uint16_t>(0x7000 | reg << 9 | data)});
      // The cast to int8_t makes the byte signed before it widens, so 0x80 becomes 0xFFFFFF80. N
      // and Z are then judged on the full 32 bits.
      const uint32_t expected = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(data)));
      ASSERT_EQ(bench.D(static_cast<int>(reg)), expected) << reg << " " << data;
      ASSERT_EQ(bench.CCR(), x | NzModel(expected, 4)) << reg << " " << data;
      for (uint32_t n = 0; n < 8; ++n)
        if (n != reg) {
          ASSERT_EQ(bench.D(static_cast<int>(n)), 0x5A5A0000 | n);
        }
    }
  }
}

// One MOVEA or LEA case: the starting A0, A1 and D1, and the address registers expected
// afterwards.
struct AddressCase {
  const char* label;
  uint32_t a0, a1, d1;
  int reg;          // the address register that receives the result
  bool from_label;  // expected is an offset from the label's address
  uint32_t expected;
  uint32_t a0_after, a1_after;  // checked unless the register is the result
};

// MOVEA sign-extends words into the whole register and changes no flag; LEA forms the address
// without any data access.
TEST(DataMovementTest, MoveaAndLeaChangeNoFlag) {
  // Inputs carry bits that must be dropped or extended. MOVEA.W from A1 turns 0x12347FFF into
  // 0x00007FFF, losing the top half. In lea_idx, D1 of 0x0001FFFF counts as its low word, -1;
  // taken whole it would land far above the expected 0x5001.
  const AddressCase cases[] = {
      {"mva_w_imm", 0x3000, 0x5000, 0, 0, false, 0xFFFF8000, 0, 0x5000},
      {"mva_w_a1", 0x3000, 0x12347FFF, 0, 0, false, 0x00007FFF, 0, 0x12347FFF},
      {"mva_w_a1", 0x3000, 0x0000FFFE, 0, 0, false, 0xFFFFFFFE, 0, 0x0000FFFE},
      {"mva_w_d1_a7", 0x3000, 0x5000, 0xABCD8001, 7, false, 0xFFFF8001, 0x3000, 0x5000},
      {"mva_l_pi", 0x3000, 0x5000, 0, 0, false, 0x89ABCDEF, 0, 0x5004},
      {"mva_w_pi_self", 0x3000, 0x5000, 0, 0, false, 0xFFFF9000, 0, 0x5000},  // the loaded word wins
      {"lea_pc", 0x3000, 0x5000, 0, 0, true, 2, 0, 0x5000},
      {"lea_ad16", 0x3000, 0x5000, 0, 0, false, 0x4FFC, 0, 0x5000},
      {"lea_self", 0x3000, 0x5000, 0, 0, false, 0x3004, 0, 0x5000},
      {"lea_aind", 0x3000, 0x5000, 0, 5, false, 0x5000, 0x3000, 0x5000},
      {"lea_idx", 0x3000, 0x5000, 0x0001FFFF, 2, false, 0x5001, 0x3000, 0x5000},
      {"lea_absw", 0x3000, 0x5000, 0, 3, false, 0xFFFF8000, 0x3000, 0x5000},
      {"lea_absl", 0x3000, 0x5000, 0, 7, false, 0x123456, 0x3000, 0x5000},
      {"lea_pc_idx", 0x3000, 0x5000, 0x0001FFFC, 4, true, static_cast<uint32_t>(-4), 0x3000, 0x5000},
  };
  for (const AddressCase& c : cases) {
    // Starting from all set and from all clear reveals a flag wrongly cleared as well as one
    // wrongly set.
    for (uint32_t flags : {kAllFlags, 0u}) {
      SCOPED_TRACE(c.label);
      CpuBench bench;
      bench.Load(Program());
      // Operands for the loading forms: mva_w_pi_self expects this word sign-extended to
      // 0xFFFF9000, and mva_l_pi expects the long at 0x5000.
      bench.Write16(0x3000, 0x9000);
      bench.Write32(0x5000, 0x89ABCDEF);
      bench.A(0) = c.a0;
      bench.A(1) = c.a1;
      bench.D(1) = c.d1;
      bench.SetCCR(flags);
      // The first letter of the label decides whether accesses are checked, so an LEA row needs a
      // label starting with l and a MOVEA row must not have one.
      const bool is_lea = c.label[0] == 'l';
      if (is_lea) RecordEverything(bench);
      StepOver(bench, c.label);
      // The addition wraps modulo 2^32, so the tabled -4 means four bytes before the label. The
      // offset 2 of lea_pc arises because PC-relative addresses count from the extension word, not
      // from the opcode.
      const uint32_t expected = c.from_label ? Program().Address(c.label) + c.expected : c.expected;
      EXPECT_EQ(bench.A(c.reg), expected);
      if (c.reg != 0) {
        EXPECT_EQ(bench.A(0), c.a0_after);
      }
      if (c.reg != 1) {
        EXPECT_EQ(bench.A(1), c.a1_after);
      }
      EXPECT_EQ(bench.CCR(), flags);
      if (is_lea) {
        EXPECT_TRUE(bench.Accesses().empty());
      }
    }
  }
}

// PEA forms the address from A7 as it was before the push, then pushes it with one long write.
TEST(DataMovementTest, PeaPushesTheAddressFormedBeforeThePush) {
  // Rows based on A7 tell the order apart: pea_idx_a7 gives 0x7000 - 4 + 0x100 = 0x70FC, while
  // forming it after the push would give 0x70F8. pea_absw shows the 16-bit address being
  // sign-extended.
  const struct {
    const char* label;
    bool from_label;  // pushed is an offset from the label's address
    uint32_t pushed;
  } cases[] = {
      {"pea_a7", false, 0x7000},     {"pea_8a7", false, 0x7008},    {"pea_pc", true, 2},
      {"pea_absw", false, 0xFFFF9000}, {"pea_idx_a7", false, 0x70FC},  // A7 - 4 + D1.L
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CpuBench bench;
    bench.Load(Program());
    bench.A(7) = 0x7000;
    bench.D(1) = 0x100;
    // A mix of set and clear flags catches changes in either direction.
    bench.SetCCR(kX | kZ | kC);
    RecordEverything(bench);
    StepOver(bench, c.label);
    const uint32_t pushed = c.from_label ? Program().Address(c.label) + c.pushed : c.pushed;
    EXPECT_EQ(bench.A(7), 0x6FFCu);
    EXPECT_EQ(bench.Accesses(), (std::vector{Wr(0x6FFC, 4, pushed)}));
    EXPECT_EQ(bench.CCR(), kX | kZ | kC);
  }
}

TEST(DataMovementTest, ExgEveryRegisterPair) {
  const struct {
    uint16_t base;
    // These are offsets into da_regs, where D0-D7 are entries 0-7 and A0-A7 are 8-15.
    int first_bank, second_bank;  // 0 data, 8 address registers
  } forms[] = {{0xC140, 0, 0}, {0xC148, 8, 8}, {0xC188, 0, 8}};
  CpuBench bench;
  for (const auto& form : forms) {
    for (int x = 0; x < 8; ++x) {
      for (int y = 0; y < 8; ++y) {
        uint32_t before[16];
        // The sixteen values differ from one another, so a swap of the wrong pair cannot pass. A7
        // is overwritten too.
        for (int n = 0; n < 16; ++n) before[n] = m68k_cpu.da_regs[n] = 0xC0000000u | n << 16 | (n * 0x1357);
        bench.SetCCR(kAllFlags);
        // x goes into bits 11-9 and y into bits 2-0. Form 0xC188 with x 1 and y 2 is 0xC38A, which
        // exchanges D1 and A2, entries 1 and 10.
        RunWords(bench, {static_cast<uint16_t>(form.base | x << 9 | y)});
        uint32_t expected[16];
        std::copy(std::begin(before), std::end(before), expected);
        // When both numbers name the same register this swap does nothing, and the instruction
        // must leave that register unchanged too.
        std::swap(expected[form.first_bank + x], expected[form.second_bank + y]);
        for (int n = 0; n < 16; ++n)
          ASSERT_EQ(m68k_cpu.da_regs[n], expected[n]) << std::hex << form.base << std::dec << " " << x << "," << y;
        ASSERT_EQ(bench.CCR(), kAllFlags);
      }
    }
  }
}

// EXT.W, EXT.L, EXTB.L and SWAP on every data register: N and Z from the result at its size.
TEST(DataMovementTest, ExtAndSwapEveryRegister) {
  // EXT.W of 0x12345680 extends byte 0x80 to 0xFF80 and keeps the upper 0x1234, with N taken from
  // bit 15. SWAP of 0x80000000 gives 0x00008000, where N is clear because SWAP judges all 32 bits.
  const struct {
    const char* name;
    uint16_t base;
    uint32_t value, result;
    int result_bytes;
  } cases[] = {
      {"EXT.W", 0x4880, 0x12345680, 0x1234FF80, 2}, {"EXT.W", 0x4880, 0xFFFF007F, 0xFFFF007F, 2},
      {"EXT.W", 0x4880, 0x1234FF00, 0x12340000, 2},  // Z from the low word alone
      {"EXT.L", 0x48C0, 0x12348000, 0xFFFF8000, 4}, {"EXT.L", 0x48C0, 0xFFFF7FFF, 0x00007FFF, 4},
      {"EXT.L", 0x48C0, 0xFFFF0000, 0x00000000, 4}, {"EXTB.L", 0x49C0, 0x1234567F, 0x0000007F, 4},
      {"EXTB.L", 0x49C0, 0x00000080, 0xFFFFFF80, 4}, {"EXTB.L", 0x49C0, 0xFFFFFF00, 0x00000000, 4},
      {"SWAP", 0x4840, 0x0000FFFF, 0xFFFF0000, 4},   {"SWAP", 0x4840, 0x00000000, 0x00000000, 4},
      {"SWAP", 0x4840, 0x12345678, 0x56781234, 4},   {"SWAP", 0x4840, 0x80000000, 0x00008000, 4},
  };
  CpuBench bench;
  for (const auto& c : cases) {
    for (int reg = 0; reg < 8; ++reg) {
      for (int n = 0; n < 8; ++n) bench.D(n) = 0x0BAD0000u | static_cast<uint32_t>(n);
      bench.D(reg) = c.value;
      // Odd registers run with X set and even ones with it clear, which covers both states without
      // another loop.
      const uint32_t x = reg & 1 ? kX : 0;
      bench.SetCCR(x | kV | kC);
      RunWords(bench, {static_cast<uint16_t>(c.base | reg)});
      ASSERT_EQ(bench.D(reg), c.result) << c.name << " D" << reg << std::hex << " " << c.value;
      ASSERT_EQ(bench.CCR(), x | NzModel(c.result, c.result_bytes)) << c.name << " D" << reg;
      for (int n = 0; n < 8; ++n)
        if (n != reg) {
          ASSERT_EQ(bench.D(n), 0x0BAD0000u | static_cast<uint32_t>(n));
        }
    }
  }
}

TEST(DataMovementTest, ClrDataRegisterKeepsTheBitsAboveItsSize) {
  CpuBench bench;
  // The size codes 0, 1 and 2 stand for 1, 2 and 4 bytes and go into bits 7-6 of the opcode: CLR.W
  // D5 is 0x4245.
  for (uint32_t size = 0; size < 3; ++size) {
    const int bytes = 1 << size;
    for (int reg = 0; reg < 8; ++reg) {
      for (int n = 0; n < 8; ++n) bench.D(n) = 0xFFFFFFFF;
      bench.SetCCR(kAllFlags);
      RunWords(bench, {static_cast<uint16_t>(0x4200 | size << 6 | reg)});
      EXPECT_EQ(bench.D(reg), Merge(0xFFFFFFFF, 0, bytes)) << "size " << size << " D" << reg;
      // Z is set even when the untouched upper bits are ones, and X survives.
      EXPECT_EQ(bench.CCR(), kX | kZ);
      for (int n = 0; n < 8; ++n)
        if (n != reg) {
          EXPECT_EQ(bench.D(n), 0xFFFFFFFFu);
        }
    }
  }
}

// A memory CLR is one write of its size and no read, so a device register sees only the write.
TEST(DataMovementTest, ClrMemoryWritesWithoutReading) {
  // reg is an index into da_regs: 8 is A0 and 15 is A7. The byte form on A7 moves it by 2, from
  // 0x7000 to 0x7002, because the stack pointer stays even; predecrement lowers A0 before the
  // write at 0x2FFE.
  const struct {
    const char* label;
    int reg;
    uint32_t after;
    MemoryAccess write;
  } cases[] = {
      {"clr_w_aind", 8, 0x3000, Wr(0x3000, 2, 0)},   {"clr_l_ad16", 8, 0x3000, Wr(0x3006, 4, 0)},
      {"clr_b_ipi_a7", 15, 0x7002, Wr(0x7000, 1, 0)}, {"clr_w_pdi", 8, 0x2FFE, Wr(0x2FFE, 2, 0)},
      {"clr_b_absl", 8, 0x3000, Wr(0x13001, 1, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CpuBench bench;
    bench.Load(Program());
    // Fills a 16-byte window that starts 4 bytes before the target with ones, so a write that is
    // too wide or misplaced leaves a visible zero.
    for (uint32_t a = 0; a < 16; ++a) {
      bench.Write8(c.write.address - 4 + a, 0xFF);
    }
    bench.A(0) = 0x3000;
    bench.A(7) = 0x7000;
    bench.SetCCR(kAllFlags);
    RecordEverything(bench);
    StepOver(bench, c.label);
    EXPECT_EQ(bench.Accesses(), std::vector{c.write});
    EXPECT_EQ(m68k_cpu.da_regs[c.reg], c.after);
    EXPECT_EQ(bench.CCR(), kX | kZ);
    for (uint32_t a = 0; a < 16; ++a) {
      const uint32_t address = c.write.address - 4 + a;
      // For clr_l_ad16 the window is 0x3002-0x3011, and exactly 0x3006-0x3009 must read as zero.
      const bool cleared = address >= c.write.address && address < c.write.address + c.write.size;
      EXPECT_EQ(bench.Read8(address), cleared ? 0u : 0xFFu) << std::hex << address;
    }
  }
}

TEST(DataMovementTest, TstSetsNzFromTheOperandAndWritesNothing) {
  // The same register value can give different flags by size: A0 of 0xFFFF0000 sets Z as a word
  // and N as a long. tst_l_pc reads its own two instruction words, whose top bit is clear, so
  // neither flag is set.
  const struct {
    const char* label;
    uint32_t d0, a0;
    uint32_t nz;
  } cases[] = {
      {"tst_b_d0", 0x12345680, 0, kN},     {"tst_b_d0", 0x12345600, 0, kZ},
      {"tst_w_d0", 0x00018000, 0, kN},     {"tst_w_d0", 0xFFFF0000, 0, kZ},
      {"tst_l_d0", 0x80000000, 0, kN},     {"tst_l_d0", 0, 0, kZ},
      {"tst_l_d0", 1, 0, 0},               {"tst_w_a0", 0, 0x00018000, kN},
      {"tst_w_a0", 0, 0xFFFF0000, kZ},     {"tst_l_a0", 0, 0xFFFF0000, kN},
      {"tst_l_imm0", 0, 0, kZ},            {"tst_b_imm", 0, 0, kZ},
      {"tst_w_ipi", 0, 0x3000, kN},        {"tst_l_pc", 0, 0, 0},  // 0x4ABAFFFE
  };
  for (const auto& c : cases) {
    // The presets differ in X alone. The other four start set, so the expected N and Z must
    // replace them and V and C must be cleared.
    for (uint32_t preset : {kAllFlags, kN | kZ | kV | kC}) {
      SCOPED_TRACE(c.label);
      CpuBench bench;
      bench.Load(Program());
      bench.Write16(0x3000, 0x8000);
      bench.D(0) = c.d0;
      bench.A(0) = c.a0;
      bench.SetCCR(preset);
      RecordEverything(bench);
      StepOver(bench, c.label);
      EXPECT_EQ(bench.CCR(), (preset & kX) | c.nz);
      for (const MemoryAccess& access : bench.Accesses()) EXPECT_FALSE(access.write);
      // Register operands read no memory and a memory operand is read once, so one access is the
      // upper limit for the whole table.
      EXPECT_LE(bench.Accesses().size(), 1u);
    }
  }
  // The table does not look at A0 afterwards, so the postincrement of TST.W is checked here: one
  // word moves A0 by 2.
  CpuBench bench;
  bench.Load(Program());
  bench.A(0) = 0x3000;
  bench.Run("tst_w_ipi");
  EXPECT_EQ(bench.A(0), 0x3002u);
}

}  // namespace
