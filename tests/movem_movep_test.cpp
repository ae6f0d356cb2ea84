// MOVEM and MOVEP: the order of the transfers, the addresses and sizes of every access, which
// registers change, and the byte lanes of MOVEP.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "access_log.h"
#include "cpu_bench.h"

namespace {

const GuestProgram& Program() { return GuestProgram::Get("movem_movep"); }

// All flags are set beforehand, so an instruction that clears or recomputes one is caught.
constexpr uint32_t kAllFlags = kX | kN | kZ | kV | kC;

// Distinct values in every register, with bases in A0, A1 and A7.
uint32_t Image(int index) {
  // Indexes follow da_regs: 0 to 7 are D0 to D7, 8 to 15 are A0 to A7. The default keeps bits 31
  // and 15 set, for example 0x82228222 for D2, so wrong sign extension or a lost upper half shows.
  switch (index) {
    case 8: return 0x3000;
    case 9: return 0x5000;
    case 15: return 0x7000;
    default: return 0x80008000u ^ static_cast<uint32_t>(index) * 0x01110111u;
  }
}
uint32_t ImageD(int n) { return Image(n); }
uint32_t ImageA(int n) { return Image(8 + n); }
uint32_t Low(uint32_t v) { return v & 0xFFFF; }

// One instruction with its setup, the exact accesses in order, and the registers it may change.
struct MovemCase {
  const char* label;
  uint32_t d1;                                       // Image(1) unless non-zero
  std::vector<std::pair<uint32_t, uint32_t>> longs;  // memory set up before
  std::vector<MemoryAccess> accesses;
  std::vector<std::pair<int, uint32_t>> changed;  // da_regs index and value; the rest keep Image
};

// Sets up the bench, steps over the instruction at the label and checks all sixteen registers, so
// an unexpected change fails as surely as a missing one.
void RunMovemCase(const MovemCase& c) {
  SCOPED_TRACE(c.label);
  CpuBench bench;
  bench.Load(Program());
  for (int i = 0; i < 16; ++i) m68k_cpu.da_regs[i] = Image(i);
  // Comes after the fill, which would otherwise overwrite the special D1.
  if (c.d1) bench.D(1) = c.d1;
  for (const auto& [address, value] : c.longs) bench.Write32(address, value);
  bench.SetCCR(kAllFlags);
  // Recording starts after the setup, just before the step, so that the log is about the
  // instruction.
  RecordEverything(bench);
  StepOver(bench, c.label);
  EXPECT_EQ(bench.Accesses(), c.accesses);
  uint32_t expected[16];
  // Starts from the values before the step, with the case's own D1 if it has one; the changed list
  // is then laid over them.
  for (int i = 0; i < 16; ++i) expected[i] = i == 1 && c.d1 ? c.d1 : Image(i);
  for (const auto& [index, value] : c.changed) expected[index] = value;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m68k_cpu.da_regs[i], expected[i]) << (i < 8 ? "D" : "A") << i % 8;
  EXPECT_EQ(bench.CCR(), kAllFlags);
}

// With no register in the mask, even the predecrement and postincrement forms make no access and
// leave their address register alone.
TEST(MovemTest, EmptyMaskTransfersNothingButTakesItsWord) {
  for (const char* label : {"mm_zero_pdi", "mm_zero_ipi", "mm_zero_aind"}) RunMovemCase({label, 0, {}, {}, {}});
}

// The address drops before each write and the highest register goes first, so the lowest register
// ends at the lowest address.
TEST(MovemTest, RegistersToPredecrementGoDownwardsWithTheOldValues) {
  std::vector<MemoryAccess> all_but_a7;  // A6 to A0, then D7 to D0
  uint32_t address = 0x7000;
  // A6 lands at 0x6FFC and D0 at 0x7000 - 60 = 0x6FC4, which is also the final A7.
  for (int i = 14; i >= 0; --i) {
    address -= 4;
    all_but_a7.push_back(Wr(address, 4, Image(i)));
  }
  std::vector<MemoryAccess> all_sixteen;
  address = 0x5000;
  for (int i = 15; i >= 0; --i) {
    address -= 4;
    all_sixteen.push_back(Wr(address, 4, Image(i)));  // A1 as it was before the instruction
  }
  // When the base is itself in the mask, its old value is stored: A0 = 0x3000 is written to
  // 0x2FFC, and only then does A0 become 0x2FFC. Word forms step by 2 and store the low halves.
  const MovemCase cases[] = {
      {"mm_all_pdi_a7", 0, {}, all_but_a7, {{15, 0x7000 - 60}}},
      {"mm_full_pdi", 0, {}, all_sixteen, {{9, 0x5000 - 64}}},
      {"mm_a0_pdi_a0", 0, {}, {Wr(0x2FFC, 4, 0x3000)}, {{8, 0x2FFC}}},
      {"mm_w_pdi_a0", 0, {}, {Wr(0x2FFE, 2, 0x3000), Wr(0x2FFC, 2, Low(ImageD(1)))}, {{8, 0x2FFC}}},
      {"mm_a7_pdi_a7", 0, {}, {Wr(0x6FFC, 4, 0x7000), Wr(0x6FF8, 4, ImageD(0))}, {{15, 0x6FF8}}},
      {"mm_w_pdi_a7",
       0,
       {},
       {Wr(0x6FFE, 2, Low(ImageD(2))), Wr(0x6FFC, 2, Low(ImageD(1))), Wr(0x6FFA, 2, Low(ImageD(0)))},
       {{15, 0x6FFA}}},
  };
  for (const MovemCase& c : cases) RunMovemCase(c);
}

// These modes leave the base register unchanged, hence the empty changed lists.
TEST(MovemTest, RegistersToControlModesGoUpwardsFromD0) {
  std::vector<MemoryAccess> all_sixteen;
  // D0 goes to 0x3000 and A7 to 0x303C, the same layout in memory that predecrement produces.
  for (int i = 0; i < 16; ++i) all_sixteen.push_back(Wr(0x3000 + 4 * static_cast<uint32_t>(i), 4, Image(i)));
  // In mm_l_ad8r D1 is 0x0001FFFC: only its low word, sign-extended to -4, leads to 0x5000. The
  // short absolute address is sign-extended as well, to 0xFFFF8000.
  const MovemCase cases[] = {
      {"mm_full_aind", 0, {}, all_sixteen, {}},
      {"mm_w_d0d1_aind", 0, {}, {Wr(0x3000, 2, Low(ImageD(0))), Wr(0x3002, 2, Low(ImageD(1)))}, {}},
      {"mm_l_ad16", 0, {}, {Wr(0x4FF8, 4, ImageD(2)), Wr(0x4FFC, 4, ImageA(3))}, {}},
      {"mm_l_ad8r", 0x0001FFFC, {}, {Wr(0x5000, 4, ImageD(2)), Wr(0x5004, 4, ImageA(3))}, {}},
      {"mm_w_absw", 0, {}, {Wr(0xFFFF8000, 2, Low(ImageD(2))), Wr(0xFFFF8002, 2, Low(ImageA(3)))}, {}},
      {"mm_l_absl", 0, {}, {Wr(0x12340, 4, ImageD(2)), Wr(0x12344, 4, ImageA(3))}, {}},
  };
  for (const MovemCase& c : cases) RunMovemCase(c);
}

TEST(MovemTest, MemoryToRegisters) {
  const std::vector<std::pair<uint32_t, uint32_t>> at_3000 = {
      {0x3000, 0x80001234}, {0x3004, 0x11112222}, {0x3008, 0x33334444}};
  // The opcode and the mask take two bytes each, so the base is 4 past the label.
  const uint32_t pc_long = Program().Address("mm_l_pc16") + 4;
  // The same 4 bytes, then D1 = 4 as the index and 2 more.
  const uint32_t pc_words = Program().Address("mm_w_pc8r") + 10;
  // Index 8 in a changed list is A0, 9 is A1 and 11 is A3. Memory is big-endian: the long
  // 0x80001234 is read as the words 0x8000 and 0x1234.
  const MovemCase cases[] = {
      // Words are sign-extended into data and address registers alike.
      {"mm_w_ipi_d0a1",
       0,
       at_3000,
       {Rd(0x3000, 2, 0x8000), Rd(0x3002, 2, 0x1234)},
       {{0, 0xFFFF8000}, {9, 0x00001234}, {8, 0x3004}}},
      // (An)+ ends with the incremented address, over the loaded long.
      {"mm_l_ipi_a0", 0, at_3000, {Rd(0x3000, 4, 0x80001234)}, {{8, 0x3004}}},
      {"mm_l_aind_a0", 0, at_3000, {Rd(0x3000, 4, 0x80001234)}, {{8, 0x80001234}}},
      // The address is formed once: A1 comes from the old A0 + 8, not from the loaded A0.
      {"mm_l_aind_mix",
       0,
       at_3000,
       {Rd(0x3000, 4, 0x80001234), Rd(0x3004, 4, 0x11112222), Rd(0x3008, 4, 0x33334444)},
       {{0, 0x80001234}, {8, 0x11112222}, {9, 0x33334444}}},
      {"mm_ld_ad16",
       0,
       {{0x4FF8, 0xAAAA0001}, {0x4FFC, 0xBBBB0002}},
       {Rd(0x4FF8, 4, 0xAAAA0001), Rd(0x4FFC, 4, 0xBBBB0002)},
       {{2, 0xAAAA0001}, {11, 0xBBBB0002}}},
      {"mm_ld_ad8r",
       0x0001FFFC,
       {{0x5000, 0xAAAA0001}, {0x5004, 0xBBBB0002}},
       {Rd(0x5000, 4, 0xAAAA0001), Rd(0x5004, 4, 0xBBBB0002)},
       {{2, 0xAAAA0001}, {11, 0xBBBB0002}}},
      {"mm_ld_w_absw",
       0,
       {{0xFFFF8000, 0x7FFF8002}},
       {Rd(0xFFFF8000, 2, 0x7FFF), Rd(0xFFFF8002, 2, 0x8002)},
       {{2, 0x00007FFF}, {11, 0xFFFF8002}}},
      {"mm_ld_l_absl",
       0,
       {{0x12340, 0xAAAA0001}, {0x12344, 0xBBBB0002}},
       {Rd(0x12340, 4, 0xAAAA0001), Rd(0x12344, 4, 0xBBBB0002)},
       {{2, 0xAAAA0001}, {11, 0xBBBB0002}}},
      // PC-relative bases are the words after the mask.
      {"mm_l_pc16", 0, {}, {Rd(pc_long, 4, 0x00004E72)}, {{0, 0x00004E72}}},
      {"mm_w_pc8r",
       4,
       {},
       {Rd(pc_words, 2, 0x8001), Rd(pc_words + 2, 2, 0x7FFF)},
       {{2, 0xFFFF8001}, {3, 0x00007FFF}}},
  };
  for (const MovemCase& c : cases) RunMovemCase(c);
}

// The store and the load have to agree on the layout, although one walks down and the other up.
TEST(MovemTest, PushAndPopRestoreEveryRegister) {
  CpuBench bench;
  bench.Load(Program());
  for (int i = 0; i < 16; ++i) m68k_cpu.da_regs[i] = Image(i);
  bench.Run("mm_all_pdi_a7");
  // Stops before A7, which still points at the saved block; the load's 60 bytes bring it back from
  // 0x6FC4 to 0x7000.
  for (int i = 0; i < 15; ++i) m68k_cpu.da_regs[i] = 0;
  bench.Run("mm_ld_full_ipi");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m68k_cpu.da_regs[i], Image(i)) << i;
}

// MOVEP: byte accesses only, at every second address, most significant byte first; the bytes
// in between are not touched.
TEST(MovepTest, ByteLanesInBothDirections) {
  // A word load replaces only the low half of D0: 0x12 and 0x34 turn 0x11223344 into 0x11221234.
  // Stores leave D0 as it was.
  const struct {
    const char* label;
    std::vector<MemoryAccess> accesses;
    uint32_t d0_after;
  } cases[] = {
      {"mp_w_ld", {Rd(0x2FFE, 1, 0x12), Rd(0x3000, 1, 0x34)}, 0x11221234},
      {"mp_l_ld", {Rd(0x3000, 1, 0x34), Rd(0x3002, 1, 0x56), Rd(0x3004, 1, 0x78), Rd(0x3006, 1, 0x9A)}, 0x3456789A},
      {"mp_w_st", {Wr(0x3001, 1, 0x33), Wr(0x3003, 1, 0x44)}, 0x11223344},
      {"mp_l_st", {Wr(0x3000, 1, 0x11), Wr(0x3002, 1, 0x22), Wr(0x3004, 1, 0x33), Wr(0x3006, 1, 0x44)}, 0x11223344},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CpuBench bench;
    bench.Load(Program());
    // Data bytes lie at even addresses from 0x2FFE and 0xEE at the odd ones between, so a load
    // from the wrong lane brings in 0xEE.
    const uint8_t bytes[] = {0x12, 0xEE, 0x34, 0xEE, 0x56, 0xEE, 0x78, 0xEE, 0x9A, 0xEE};
    for (uint32_t i = 0; i < sizeof bytes; ++i) bench.Write8(0x2FFE + i, bytes[i]);
    bench.A(0) = 0x3000;
    bench.D(0) = 0x11223344;
    bench.SetCCR(kAllFlags);
    RecordEverything(bench);
    StepOver(bench, c.label);
    EXPECT_EQ(bench.Accesses(), c.accesses);
    EXPECT_EQ(bench.D(0), c.d0_after);
    EXPECT_EQ(bench.A(0), 0x3000u);
    EXPECT_EQ(bench.CCR(), kAllFlags);
    for (const MemoryAccess& access : c.accesses) {
      if (access.write) {
        EXPECT_EQ(bench.Read8(access.address), access.value);
      }
    }
    // Bytes without a logged write must keep their setup value; this covers the gaps between lanes
    // and, for loads, the whole block.
    for (uint32_t i = 0; i < sizeof bytes; ++i) {
      const uint32_t address = 0x2FFE + i;
      bool written = false;
      for (const MemoryAccess& access : c.accesses) written |= access.write && access.address == address;
      if (!written) {
        EXPECT_EQ(bench.Read8(address), bytes[i]) << std::hex << address;
      }
    }
  }
}

// The data register (bits 11-9) and the address register (bits 2-0) are read from the opcode.
TEST(MovepTest, EveryRegisterPairInEveryForm) {
  CpuBench bench;
  // The form is bits 7-6 of the opcode: 0 loads a word, 1 loads a long, 2 stores a word and 3
  // stores a long.
  for (int form = 0; form < 4; ++form) {
    const bool to_memory = form >= 2;
    const bool is_long = form & 1;
    for (int d = 0; d < 8; ++d) {
      for (int a = 0; a < 8; ++a) {
        // A different value in each register, so using a wrong one cannot give the right result by
        // chance.
        for (int i = 0; i < 16; ++i) m68k_cpu.da_regs[i] = 0x01020304u * static_cast<uint32_t>(i + 1);
        bench.A(a) = 0x4000 + 0x100 * static_cast<uint32_t>(a);
        // Matches the displacement word 0xFFE0, which is -0x20; a displacement taken as unsigned
        // would miss this block.
        const uint32_t base = bench.A(a) - 0x20;
        for (uint32_t i = 0; i < 8; ++i) bench.Write8(base + i, 0xA0 + i);
        const uint32_t d_before = bench.D(d);
        // A long load into D3 through A2 gives 0x0108 | 0x0600 | 0x0040 | 2 = 0x074A.
        bench.LoadCode(0x2000, {static_cast<uint16_t>(0x0108 | d << 9 | form << 6 | a), 0xFFE0, 0x4E72, 0x2700});
        bench.RunFrom(0x2000);
        const uint32_t expected_d = to_memory ? d_before
                                    : is_long  ? 0xA0A2A4A6
                                               : (d_before & 0xFFFF0000) | 0xA0A2;
        ASSERT_EQ(bench.D(d), expected_d) << form << " D" << d << " A" << a;
        for (uint32_t lane = 0; lane < (is_long ? 4u : 2u); ++lane) {
          // Lane 0 carries the most significant byte: shift 24 for a long, 8 for a word. D1 =
          // 0x02040608 is stored as 02, 04, 06, 08, or as 06, 08 in the word form.
          const uint32_t expected_byte = to_memory ? (d_before >> (8 * ((is_long ? 3 : 1) - lane))) & 0xFF : 0xA0 + 2 * lane;
          ASSERT_EQ(bench.Read8(base + 2 * lane), expected_byte) << form << " D" << d << " A" << a;
          ASSERT_EQ(bench.Read8(base + 2 * lane + 1), 0xA1 + 2 * lane);
        }
      }
    }
  }
}

}  // namespace
