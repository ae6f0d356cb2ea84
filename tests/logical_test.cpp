// AND, OR, EOR and NOT with their immediate forms: results, flags (X never changes), the bits a
// register keeps above the size, and the addressing modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu_bench.h"

namespace {

enum class Op { kOr, kAnd, kEor };

struct OpName {
  Op op;
  const char* name;
};
constexpr OpName kOps[] = {{Op::kOr, "or"}, {Op::kAnd, "and"}, {Op::kEor, "eor"}};

struct SizeName {
  int bytes;
  const char* suffix;
};
constexpr SizeName kSizes[] = {{1, "b"}, {2, "w"}, {4, "l"}};

uint32_t MaskOf(int bytes) { return bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1; }

uint32_t Apply(Op op, uint32_t d, uint32_t s) {
  switch (op) {
    case Op::kOr: return d | s;
    case Op::kAnd: return d & s;
    case Op::kEor: return d ^ s;
  }
  return 0;
}

// N and Z from the result, V and C cleared, X as it was.
uint32_t LogicalFlags(uint32_t result, int bytes, uint32_t start_flags) {
  const uint32_t msb = 1u << (8 * bytes - 1);
  return (start_flags & kX) | ((result & msb) ? kN : 0) | (result == 0 ? kZ : 0);
}

const uint32_t kValues[] = {0x00000000, 0xFFFFFFFF, 0x80000000, 0x00008000, 0x00000080, 0x7FFFFFFF,
                            0x12345678, 0xFEDCBA98, 0x55555555, 0xAAAAAAAA, 0x0F0F0F0F, 0x000000FF,
                            0x0000FF00, 0xFFFF0000, 0x80808080, 0x01010101};
constexpr uint32_t kStartFlags[] = {0, kX | kN | kZ | kV | kC, kX | kV | kC};

void WriteSized(CpuBench& bench, uint32_t address, int bytes, uint32_t value) {
  if (bytes == 1) bench.Write8(address, value);
  else if (bytes == 2) bench.Write16(address, value);
  else bench.Write32(address, value);
}

uint32_t ReadSized(CpuBench& bench, uint32_t address, int bytes) {
  if (bytes == 1) return bench.Read8(address);
  if (bytes == 2) return bench.Read16(address);
  return bench.Read32(address);
}

class LogicalTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kData = 0x30010;
  void SetUp() override { bench.Load(GuestProgram::Get("logical")); }
  uint32_t Label(const std::string& name) { return bench.program()->Address(name); }

  // The immediate of an <op>i_ snippet sits right after its opcode.
  void SetImmediate(uint32_t snippet, int bytes, uint32_t value) {
    if (bytes == 4) bench.Write32(snippet + 2, value);
    else bench.Write16(snippet + 2, value & MaskOf(bytes));
  }

  CpuBench bench;
};

// Every operation, size and form (register, to memory, from memory, immediate to register and to
// memory) over pairs of bit patterns and with the flags set and clear beforehand.
TEST_F(LogicalTest, EveryFormOverBitPatterns) {
  for (const OpName& op : kOps) {
    for (const SizeName& size : kSizes) {
      const std::string base = std::string(op.name) + "_" + size.suffix;
      const std::string immediate = std::string(op.name) + "i_" + size.suffix;
      const uint32_t mask = MaskOf(size.bytes);
      const uint32_t reg = Label(base + "_reg"), to_mem = Label(base + "_to_mem");
      const uint32_t imm_reg = Label(immediate + "_reg"), imm_mem = Label(immediate + "_mem");
      const uint32_t from_mem = op.op == Op::kEor ? 0 : Label(base + "_from_mem");
      for (uint32_t d : kValues) {
        for (uint32_t s : kValues) {
          const uint32_t r = Apply(op.op, d, s) & mask;
          const uint32_t kept = (d & ~mask) | r;
          for (uint32_t flags : kStartFlags) {
            const uint32_t want_flags = LogicalFlags(r, size.bytes, flags);
            const auto check = [&](const char* form, uint32_t got, uint32_t want) {
              ASSERT_EQ(got, want) << base << " " << form << std::hex << " d " << d << " s " << s;
              ASSERT_EQ(bench.CCR(), want_flags) << base << " " << form << std::hex << " d " << d << " s " << s
                                                 << " flags " << flags;
            };
            // Dn to Dn.
            bench.D(0) = d;
            bench.D(1) = s;
            bench.SetCCR(flags);
            bench.RunFrom(reg);
            check("register", bench.D(0), kept);
            ASSERT_EQ(bench.D(1), s);
            // Dn to memory.
            bench.A(0) = kData;
            WriteSized(bench, kData, size.bytes, d);
            bench.SetCCR(flags);
            bench.RunFrom(to_mem);
            check("to memory", ReadSized(bench, kData, size.bytes), r);
            ASSERT_EQ(bench.A(0), kData);
            // Memory to Dn.
            if (from_mem) {
              bench.D(0) = d;
              WriteSized(bench, kData, size.bytes, s);
              bench.SetCCR(flags);
              bench.RunFrom(from_mem);
              check("from memory", bench.D(0), kept);
            }
            // Immediate to Dn and to memory.
            SetImmediate(imm_reg, size.bytes, s);
            bench.D(0) = d;
            bench.SetCCR(flags);
            bench.RunFrom(imm_reg);
            check("immediate to register", bench.D(0), kept);
            SetImmediate(imm_mem, size.bytes, s);
            WriteSized(bench, kData, size.bytes, d);
            bench.SetCCR(flags);
            bench.RunFrom(imm_mem);
            check("immediate to memory", ReadSized(bench, kData, size.bytes), r);
          }
        }
      }
    }
  }
}

TEST_F(LogicalTest, NotInRegisterAndMemory) {
  for (const SizeName& size : kSizes) {
    const uint32_t mask = MaskOf(size.bytes);
    const uint32_t reg = Label(std::string("not_") + size.suffix + "_reg");
    const uint32_t mem = Label(std::string("not_") + size.suffix + "_mem");
    for (uint32_t d : kValues) {
      const uint32_t r = ~d & mask;
      for (uint32_t flags : kStartFlags) {
        bench.D(0) = d;
        bench.SetCCR(flags);
        bench.RunFrom(reg);
        ASSERT_EQ(bench.D(0), (d & ~mask) | r) << size.suffix << std::hex << " " << d;
        ASSERT_EQ(bench.CCR(), LogicalFlags(r, size.bytes, flags)) << size.suffix << std::hex << " " << d;
        bench.A(0) = kData;
        WriteSized(bench, kData, size.bytes, d);
        bench.SetCCR(flags);
        bench.RunFrom(mem);
        ASSERT_EQ(ReadSized(bench, kData, size.bytes), r) << size.suffix << std::hex << " " << d;
        ASSERT_EQ(bench.CCR(), LogicalFlags(r, size.bytes, flags)) << size.suffix << std::hex << " " << d;
      }
    }
  }
}

// The source modes: each reads the word at its own address (or the immediate), with the register
// steps of (An)+ and -(An).
TEST_F(LogicalTest, SourceModes) {
  struct Case {
    const char* label;
    uint32_t address;  // 0: the word is in the instruction stream
    uint32_t want_a0;
    uint32_t source;
  };
  const uint32_t pc_word = Label("and_pc_word");
  const Case cases[] = {
      {"and_src_ind", kData, kData, 0},
      {"and_src_postinc", kData, kData + 2, 0},
      {"and_src_predec", kData - 2, kData - 2, 0},
      {"and_src_disp", kData + 4, kData, 0},
      {"and_src_index", kData + 8, kData, 0},
      {"and_src_absw", 0x3000, kData, 0},
      {"and_src_absl", 0x30020, kData, 0},
      {"and_src_pc", pc_word, kData, 0},
      {"and_src_pc_index", pc_word, kData, 0},
      {"and_src_imm", 0, kData, 0x0FF0},
  };
  for (const Case& c : cases) {
    uint32_t source = c.source;
    if (c.address) {
      source = c.address == pc_word ? 0x3C3C : 0x5AA5;
      if (c.address != pc_word) bench.Write16(c.address, source);
    }
    bench.A(0) = kData;
    bench.D(0) = 0x1234FFFF;
    bench.D(2) = 2;
    bench.Run(c.label);
    EXPECT_EQ(bench.D(0), 0x12340000u | source) << c.label;
    EXPECT_EQ(bench.A(0), c.want_a0) << c.label;
  }
}

// The destination modes of OR Dn,<ea>: one read and one write of the word at the operand's
// address.
TEST_F(LogicalTest, DestinationModesReadAndWriteOnce) {
  struct Case {
    const char* label;
    uint32_t address;
    uint32_t want_a0;
  };
  const Case cases[] = {
      {"or_dst_ind", kData, kData},           {"or_dst_postinc", kData, kData + 2},
      {"or_dst_predec", kData - 2, kData - 2}, {"or_dst_disp", kData + 4, kData},
      {"or_dst_index", kData + 8, kData},      {"or_dst_absw", 0x3000, kData},
      {"or_dst_absl", 0x30020, kData},
  };
  bench.RecordPages(0, 4);
  for (const Case& c : cases) {
    bench.Write16(c.address, 0x1200);
    bench.A(0) = kData;
    bench.D(1) = 0xFFFF0034;
    bench.D(2) = 2;
    bench.SetCCR(kX);
    bench.Accesses().clear();
    bench.Run(c.label);
    EXPECT_EQ(bench.Read16(c.address), 0x1234u) << c.label;
    EXPECT_EQ(bench.A(0), c.want_a0) << c.label;
    EXPECT_EQ(bench.CCR(), kX) << c.label;
    const std::vector<MemoryAccess> want = {{c.address, 2, false, 0x1200}, {c.address, 2, true, 0x1234}};
    EXPECT_EQ(bench.Accesses(), want) << c.label;
  }
}

TEST_F(LogicalTest, KnownCases) {
  // ORI.B #0x80,D0.
  bench.D(0) = 0x12345600;
  bench.SetCCR(kX | kV | kC);
  bench.Run("ori_b_d0");
  EXPECT_EQ(bench.D(0), 0x12345680u);
  EXPECT_EQ(bench.CCR(), kX | kN);
  // The high-order byte of a byte immediate's word is ignored.
  bench.Write16(Label("ori_b_d0") + 2, 0xFF01);
  bench.D(0) = 0x12345600;
  bench.SetCCR(0);
  bench.Run("ori_b_d0");
  EXPECT_EQ(bench.D(0), 0x12345601u);
  EXPECT_EQ(bench.CCR(), 0u);
  // ANDI.W #0,D1.
  bench.D(1) = 0xABCD1234;
  bench.SetCCR(kX);
  bench.Run("andi_w_d1");
  EXPECT_EQ(bench.D(1), 0xABCD0000u);
  EXPECT_EQ(bench.CCR(), kX | kZ);
  // EORI.L #imm,abs.L: the immediate's two words come before the address's two words.
  bench.Write32(0x30020, 0xFFFF0000);
  bench.SetPC(Label("eori_l_absl"));
  bench.Step();
  EXPECT_EQ(bench.PC(), Label("eori_l_absl") + 10);
  EXPECT_EQ(bench.Read32(0x30020), 0xF0F00F0Fu);
  EXPECT_EQ(bench.CCR(), kX | kN);
  // EOR.L D2,D2 and EOR.W D1,D2.
  bench.D(2) = 0x89ABCDEF;
  bench.SetCCR(kN | kV | kC);
  bench.Run("eor_l_self");
  EXPECT_EQ(bench.D(2), 0u);
  EXPECT_EQ(bench.CCR(), kZ);
  bench.D(1) = 0xFFFFFFFF;
  bench.D(2) = 0x12345678;
  bench.Run("eor_w_d1_d2");
  EXPECT_EQ(bench.D(2), 0x1234A987u);
  EXPECT_EQ(bench.CCR(), kN);
  // NOT.B (A7)+ steps A7 by 2, NOT.B (A6)+ steps A6 by 1.
  bench.A(7) = 0x7000;
  bench.Write8(0x7000, 0x0F);
  bench.Run("not_b_sp_postinc");
  EXPECT_EQ(bench.Read8(0x7000), 0xF0u);
  EXPECT_EQ(bench.A(7), 0x7002u);
  bench.A(6) = 0x7100;
  bench.Write8(0x7100, 0xFF);
  bench.Run("not_b_a6_postinc");
  EXPECT_EQ(bench.Read8(0x7100), 0u);
  EXPECT_EQ(bench.A(6), 0x7101u);
  EXPECT_EQ(bench.CCR(), kZ);
  // OR.W (A0)+,D3.
  bench.A(0) = kData;
  bench.Write16(kData, 0x8001);
  bench.D(3) = 0x55550000;
  bench.Run("or_w_postinc_d3");
  EXPECT_EQ(bench.D(3), 0x55558001u);
  EXPECT_EQ(bench.A(0), kData + 2);
  EXPECT_EQ(bench.CCR(), kN);
  // AND.L D0,(A1) with a zero result.
  bench.A(1) = kData;
  bench.Write32(kData, 0xF0F0F0F0);
  bench.D(0) = 0x0F0F0F0F;
  bench.SetCCR(kX | kN | kV | kC);
  bench.Run("and_l_d0_a1");
  EXPECT_EQ(bench.Read32(kData), 0u);
  EXPECT_EQ(bench.CCR(), kX | kZ);
}

}  // namespace
