// BTST, BCHG, BCLR, BSET and TAS: bit numbers modulo 32 in a register and modulo 8 in memory,
// Z as the only flag of the single-bit instructions, the addressing modes (the PC-relative ones
// written back), and one read and one write of a memory byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu_bench.h"

namespace {

enum class Op { kTest, kChange, kClear, kSet };

struct OpName {
  Op op;
  const char* name;
};
constexpr OpName kOps[] = {{Op::kTest, "btst"}, {Op::kChange, "bchg"}, {Op::kClear, "bclr"}, {Op::kSet, "bset"}};

uint32_t Apply(Op op, uint32_t value, uint32_t bit) {
  switch (op) {
    case Op::kTest: return value;
    case Op::kChange: return value ^ bit;
    case Op::kClear: return value & ~bit;
    case Op::kSet: return value | bit;
  }
  return value;
}

// Only Z changes: it is set when the bit was 0.
uint32_t SingleBitFlags(uint32_t start, bool bit_was_set) { return (start & ~kZ) | (bit_was_set ? 0 : kZ); }

constexpr uint32_t kStartFlags[] = {0, kX | kN | kV | kC, kX | kN | kZ | kV | kC};

std::vector<uint32_t> BitNumbers() {
  std::vector<uint32_t> numbers;
  for (uint32_t n = 0; n < 64; ++n) numbers.push_back(n);
  for (uint32_t n : {0xFF03u, 0x8011u, 0xFFFFFFE3u, 0x80000001u}) numbers.push_back(n);
  return numbers;
}

class BitOperationsTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kData = 0x30010;
  void SetUp() override { bench.Load(GuestProgram::Get("bit_operations")); }
  uint32_t Label(const std::string& name) { return bench.program()->Address(name); }
  CpuBench bench;
};

// A data register: all 32 bits, the bit number modulo 32, from D1 or from the extension word.
TEST_F(BitOperationsTest, DataRegisterBitsModulo32) {
  for (const OpName& op : kOps) {
    for (bool dynamic : {true, false}) {
      const std::string label = std::string(op.name) + (dynamic ? "_dyn_reg" : "_st_reg");
      const uint32_t address = Label(label);
      for (uint32_t number : BitNumbers()) {
        if (!dynamic && number > 0xFFFF) continue;  // the extension word has 16 bits
        const uint32_t bit = 1u << (number % 32);
        for (uint32_t d0 : {0u, 0xFFFFFFFFu, 0x12345678u, 0xA5A5A5A5u}) {
          for (uint32_t flags : kStartFlags) {
            if (dynamic) bench.D(1) = number;
            else bench.Write16(address + 2, number);
            bench.D(0) = d0;
            bench.SetCCR(flags);
            bench.RunFrom(address);
            ASSERT_EQ(bench.D(0), Apply(op.op, d0, bit)) << label << std::hex << " bit " << number << " d0 " << d0;
            ASSERT_EQ(bench.CCR(), SingleBitFlags(flags, d0 & bit)) << label << std::hex << " bit " << number;
            if (dynamic) {
              ASSERT_EQ(bench.D(1), number);
            }
          }
        }
      }
    }
  }
}

// A memory byte: the bit number modulo 8; BTST only reads, the others read and write the byte.
TEST_F(BitOperationsTest, MemoryBitsModulo8) {
  bench.RecordPages(3, 1);
  for (const OpName& op : kOps) {
    for (bool dynamic : {true, false}) {
      const std::string label = std::string(op.name) + (dynamic ? "_dyn_mem" : "_st_mem");
      const uint32_t address = Label(label);
      for (uint32_t number : BitNumbers()) {
        if (!dynamic && number > 0xFFFF) continue;
        const uint32_t bit = 1u << (number % 8);
        for (uint32_t byte : {0x00u, 0xFFu, 0x5Au, 0x81u}) {
          for (uint32_t flags : kStartFlags) {
            if (dynamic) bench.D(1) = number;
            else bench.Write16(address + 2, number);
            bench.A(0) = kData;
            bench.Write8(kData, byte);
            bench.Write8(kData + 1, 0x3C);
            bench.SetCCR(flags);
            bench.Accesses().clear();
            bench.RunFrom(address);
            const uint32_t want = Apply(op.op, byte, bit);
            ASSERT_EQ(bench.Read8(kData), want) << label << std::hex << " bit " << number << " byte " << byte;
            ASSERT_EQ(bench.Read8(kData + 1), 0x3Cu) << label;
            ASSERT_EQ(bench.CCR(), SingleBitFlags(flags, byte & bit)) << label << std::hex << " bit " << number;
            ASSERT_EQ(bench.A(0), kData);
            std::vector<MemoryAccess> accesses = {{kData, 1, false, byte}};
            if (op.op != Op::kTest) accesses.push_back({kData, 1, true, want});
            ASSERT_EQ(bench.Accesses(), accesses) << label;
          }
        }
      }
    }
  }
}

// BCHG #2 in every mode: each changes the byte at its own address, the PC-relative ones too.
TEST_F(BitOperationsTest, ChangeInEveryMode) {
  struct Case {
    const char* label;
    uint32_t address;  // 0: the byte before the PC-relative snippets
    uint32_t want_a0;
  };
  const Case cases[] = {
      {"bchg_ind", kData, kData},       {"bchg_postinc", kData, kData + 1}, {"bchg_predec", kData - 1, kData - 1},
      {"bchg_disp", kData + 4, kData},  {"bchg_index", kData + 8, kData},   {"bchg_absw", 0x3000, kData},
      {"bchg_absl", 0x30020, kData},    {"bchg_pc", 0, kData},              {"bchg_pc_index", 0, kData},
  };
  for (const Case& c : cases) {
    const uint32_t address = c.address ? c.address : Label("pc_byte");
    bench.Write8(address, 0x01);
    bench.A(0) = kData;
    bench.D(2) = 2;
    bench.SetCCR(kN);
    bench.Run(c.label);
    EXPECT_EQ(bench.Read8(address), 0x05u) << c.label;
    EXPECT_EQ(bench.A(0), c.want_a0) << c.label;
    EXPECT_EQ(bench.CCR(), kN | kZ) << c.label;
  }
}

// The PC-relative forms of BCLR, BSET and BCHG write the byte back; BTST reads PC-relative bytes
// and the low-order byte of an immediate.
TEST_F(BitOperationsTest, ProgramRelativeAndImmediateOperands) {
  const uint32_t pc_byte = Label("pc_byte");
  bench.Write8(pc_byte, 0xFF);
  bench.Run("bclr_pc");
  EXPECT_EQ(bench.Read8(pc_byte), 0xFEu);
  EXPECT_EQ(bench.CCR(), 0u);
  bench.D(1) = 8;  // bit 0
  bench.D(2) = 2;
  bench.Run("bset_dyn_pc_index");
  EXPECT_EQ(bench.Read8(pc_byte), 0xFFu);
  EXPECT_EQ(bench.CCR(), kZ);
  bench.D(1) = 15;  // bit 7
  bench.Run("bchg_dyn_pc");
  EXPECT_EQ(bench.Read8(pc_byte), 0x7Fu);
  EXPECT_EQ(bench.CCR(), 0u);

  for (uint32_t number = 0; number < 16; ++number) {
    const bool set = (0xA5 >> (number % 8)) & 1;
    bench.D(1) = number;
    bench.SetCCR(kX | kC);
    bench.Run("btst_dyn_imm");
    EXPECT_EQ(bench.CCR(), SingleBitFlags(kX | kC, set)) << number;
    bench.Write16(Label("btst_st_imm") + 2, number);
    bench.Run("btst_st_imm");
    EXPECT_EQ(bench.CCR(), SingleBitFlags(kX | kC, set)) << number;
    bench.Write8(pc_byte, 0xA5);
    bench.Run("btst_dyn_pc");
    EXPECT_EQ(bench.CCR(), SingleBitFlags(kX | kC, set)) << number;
    bench.Write16(Label("btst_st_pc_index") + 2, number);
    bench.Run("btst_st_pc_index");
    EXPECT_EQ(bench.CCR(), SingleBitFlags(kX | kC, set)) << number;
  }
  // The static immediate form reads the bit-number word, then the immediate word.
  bench.SetPC(Label("btst_st_imm"));
  bench.Step();
  EXPECT_EQ(bench.PC(), Label("btst_st_imm") + 6);
}

TEST_F(BitOperationsTest, KnownCases) {
  // BTST #33,D0 tests bit 1.
  bench.D(0) = 0x00000002;
  bench.Write16(Label("btst_st_reg") + 2, 33);
  bench.Run("btst_st_reg");
  EXPECT_EQ(bench.CCR(), 0u);
  // BTST #9,(A0) tests bit 1 of the byte.
  bench.A(0) = kData;
  bench.Write8(kData, 0xFD);
  bench.Write16(Label("btst_st_mem") + 2, 9);
  bench.Run("btst_st_mem");
  EXPECT_EQ(bench.CCR(), kZ);
  // The bit-number word 0xFF03 selects bit 3.
  bench.D(0) = 0x00000008;
  bench.Write16(Label("bset_st_reg") + 2, 0xFF03);
  bench.Run("bset_st_reg");
  EXPECT_EQ(bench.CCR(), 0u);
  EXPECT_EQ(bench.D(0), 0x00000008u);
  // BSET D1,D0 with D1 = 35 sets bit 3, Z from the old bit, the other flags kept.
  bench.D(0) = 0;
  bench.D(1) = 35;
  bench.SetCCR(kX | kN | kV | kC);
  bench.Run("bset_dyn_reg");
  EXPECT_EQ(bench.D(0), 0x00000008u);
  EXPECT_EQ(bench.CCR(), kX | kN | kZ | kV | kC);
  // BCHG #7,(A7)+ steps A7 by 2.
  bench.A(7) = 0x7000;
  bench.Write8(0x7000, 0x00);
  bench.Run("bchg_sp_postinc");
  EXPECT_EQ(bench.Read8(0x7000), 0x80u);
  EXPECT_EQ(bench.A(7), 0x7002u);
}

// TAS: N and Z from the byte as it was, V and C cleared, X kept; then bit 7 is set.
TEST_F(BitOperationsTest, TestAndSetEveryByte) {
  bench.RecordPages(3, 1);
  for (uint32_t byte = 0; byte < 256; ++byte) {
    for (uint32_t flags : {0u, kX | kV | kC}) {
      const uint32_t want_flags = (flags & kX) | ((byte & 0x80) ? kN : 0) | (byte == 0 ? kZ : 0);
      bench.D(0) = 0x12345600 | byte;
      bench.SetCCR(flags);
      bench.Run("tas_reg");
      ASSERT_EQ(bench.D(0), 0x12345680u | byte) << byte;
      ASSERT_EQ(bench.CCR(), want_flags) << byte;
      bench.A(0) = kData;
      bench.Write8(kData, byte);
      bench.SetCCR(flags);
      bench.Accesses().clear();
      bench.Run("tas_ind");
      ASSERT_EQ(bench.Read8(kData), 0x80u | byte) << byte;
      ASSERT_EQ(bench.CCR(), want_flags) << byte;
      const std::vector<MemoryAccess> want = {{kData, 1, false, byte}, {kData, 1, true, 0x80 | byte}};
      ASSERT_EQ(bench.Accesses(), want) << byte;
    }
  }
}

TEST_F(BitOperationsTest, TestAndSetModes) {
  struct Case {
    const char* label;
    uint32_t address, want_a0;
  };
  const Case cases[] = {{"tas_postinc", kData, kData + 1},
                        {"tas_predec", kData - 1, kData - 1},
                        {"tas_absl", 0x30020, kData}};
  for (const Case& c : cases) {
    bench.A(0) = kData;
    bench.Write8(c.address, 0x00);
    bench.Run(c.label);
    EXPECT_EQ(bench.Read8(c.address), 0x80u) << c.label;
    EXPECT_EQ(bench.A(0), c.want_a0) << c.label;
    EXPECT_EQ(bench.CCR(), kZ) << c.label;
  }
}

}  // namespace
