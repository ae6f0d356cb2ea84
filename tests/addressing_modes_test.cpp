// The operand machinery under every addressing mode, driven through MOVE: effective addresses,
// register steps, the PC-relative bases, both index formats per build, the order of extension
// words and the data accesses each operand makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "access_log.h"
#include "cpu/handlers/operands.h"
#include "cpu_bench.h"

namespace {

const GuestProgram& Program() { return GuestProgram::Get("addressing_modes"); }

uint32_t At(const char* label, uint32_t offset = 0) { return Program().Address(label) + offset; }

constexpr uint32_t kNotMemory = 0xFFFFFFFF;

struct SourceCase {
  const char* label;
  uint32_t a0, d1;
  uint32_t address;  // where the word is read; kNotMemory for register, code and immediate
  uint32_t value;    // the word expected when it is not read from memory
  uint32_t a0_after;
};

// MOVE.W <ea>,D0 over the twelve modes; memory operands read a marker put at the address the
// mode must form.
TEST(AddressingModesTest, EveryModeReadsItsOperand) {
  const SourceCase cases[] = {
      {"rd_dreg", 0x3010, 0, kNotMemory, 0x8765, 0x3010},
      {"rd_areg", 0x3010, 0, kNotMemory, 0x5678, 0x3010},
      {"rd_aind", 0x3010, 0, 0x3010, 0, 0x3010},
      {"rd_aipi", 0x3010, 0, 0x3010, 0, 0x3012},
      {"rd_apdi", 0x3010, 0, 0x300E, 0, 0x300E},
      {"rd_ad16", 0x3010, 0, 0x300A, 0, 0x3010},
      {"rd_ad8r", 0x3010, 0x0001FFFE, 0x3013, 0, 0x3010},  // D1.W is -2; an odd address
      {"rd_absw", 0x3010, 0, 0x3456, 0, 0x3010},
      {"rd_absw_high", 0x3010, 0, 0xFFFF8000, 0, 0x3010},
      {"rd_absl", 0x3010, 0, 0x123456, 0, 0x3010},
      {"rd_pc16", 0x3010, 0, kNotMemory, 0xBEEF, 0x3010},       // the word after the STOP
      {"rd_pc16_self", 0x3010, 0, kNotMemory, 0x0000, 0x3010},  // its own displacement word
      {"rd_pc8r", 0x3010, 4, kNotMemory, 0xC0DE, 0x3010},
      {"rd_pc8r", 0x3010, 0x0001FFFE, kNotMemory, 0x1002, 0x3010},  // its own index word
      {"rd_immd", 0x3010, 0, kNotMemory, 0x8001, 0x3010},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const SourceCase& c = cases[i];
    SCOPED_TRACE(c.label);
    CpuBench fresh;
    fresh.Load(Program());
    fresh.A(0) = c.a0;
    fresh.D(1) = c.d1;
    fresh.D(2) = 0x12348765;
    fresh.A(2) = 0xFEDC5678;
    fresh.D(0) = 0xAAAAAAAA;
    fresh.SetCCR(kX | kV | kC);
    uint32_t expected = c.value;
    if (c.address != kNotMemory) {
      expected = 0x8000 | static_cast<uint32_t>(i) << 4 | 0x3;
      fresh.Write16(c.address, expected);
    }
    fresh.Run(c.label);
    EXPECT_EQ(fresh.D(0), 0xAAAA0000u | expected);
    EXPECT_EQ(fresh.A(0), c.a0_after);
    const uint32_t nz = (expected & 0x8000 ? kN : 0) | (expected == 0 ? kZ : 0);
    EXPECT_EQ(fresh.CCR(), kX | nz);
  }
}

TEST(AddressingModesTest, ImmediatesAndPcRelativeLongs) {
  CpuBench bench;
  bench.Load(Program());
  bench.D(0) = 0xAAAAAAAA;
  bench.Run("rd_immd_byte");  // the word's high byte 0xFF is not part of the value
  EXPECT_EQ(bench.D(0), 0xAAAAAA80u);
  EXPECT_EQ(bench.CCR(), kN);
  bench.Run("rd_immd_long");
  EXPECT_EQ(bench.D(0), 0x80000001u);
  bench.Run("rd_pc16_long");  // the displacement word 0 and the STOP opcode after it
  EXPECT_EQ(bench.D(0), 0x00004E72u);
}

struct IndexCase {
  const char* label;
  uint32_t d1, a3;
  bool in_code;               // addresses are offsets from the label
  uint32_t address_68020;     // kelb881, kelb020
  uint32_t address_68010;     // kelb000: brief format only, no scale
};

// Brief index words: word and long index registers, data and address registers, and the scale
// that only the 68020 builds apply.
TEST(AddressingModesTest, BriefIndexWords) {
  const IndexCase cases[] = {
      {"ix_dw", 0x0001FFFF, 0, false, 0x3003, 0x3003},  // D1.W = -1
      {"ix_dl", 0x0001FFFF, 0, false, 0x23003, 0x23003},
      {"ix_aw", 0, 0x00FF0010, false, 0x2F90, 0x2F90},
      {"ix_al", 0, 0x00010000, false, 0x1307F, 0x1307F},
      {"ix_base_reg", 0, 0, false, 0x6000, 0x6000},
      {"ix_dl4", 0x100, 0, false, 0x3400, 0x3100},
      {"ix_dw2", 0x0000FFFF, 0, false, 0x3000, 0x3001},
      {"ix_dw8", 0x10, 0, false, 0x3080, 0x3010},
      {"ix_pc_l4", 1, 0, true, 8, 5},
      // Bit 8: a full-format word (word base displacement 0x7E00) for the 68020; a brief word
      // with displacement 0x20, followed by a MOVEQ, for the 68010 class.
      {"ix_bit8", 0x10, 0, false, 0x3010 + 0x7E00, 0x3030},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const IndexCase& c = cases[i];
    SCOPED_TRACE(c.label);
    CpuBench fresh;
    fresh.Load(Program());
    fresh.A(0) = 0x3000;
    fresh.D(1) = c.d1;
    fresh.A(3) = c.a3;
    fresh.D(0) = 0;
#if KELB_CPU_68020
    uint32_t address = c.address_68020;
#else
    uint32_t address = c.address_68010;
#endif
    uint32_t expected;
    if (c.in_code) {
      address += Program().Address(c.label);
      expected = fresh.Read16(address);
    } else {
      expected = 0x4100 | static_cast<uint32_t>(i);
      fresh.Write16(address, expected);
    }
    fresh.Run(c.label);
    EXPECT_EQ(fresh.D(0), expected) << std::hex << "address " << address;
  }
}

struct FullCase {
  const char* label;
  uint32_t pointer_at, pointer;  // the long read by memory indirection; pointer_at 0: none
  uint32_t address;
};

// The full extension format: suppressed base and index, null, word and long displacements,
// memory indirection before and after the index, with the data accesses it makes.
TEST(AddressingModesTest, FullFormatIndexWords) {
#if !KELB_CPU_68020
  GTEST_SKIP() << "the 68010 class reads only brief index words";
#endif
  const FullCase cases[] = {
      {"fu_bs_is_bdl", 0, 0, 0x54320},
      {"fu_pre_wod", 0x3030, 0x00024680, 0x2467C},  // [A0 + 0x40 + D1.W] - 4
      {"fu_pre_lod", 0x3030, 0x00024680, 0x34682},
      {"fu_post_wod", 0x3040, 0x00024680, 0x24676},  // [A0 + 0x40] + D1.W + 6
      {"fu_post_lod", 0x3040, 0x00124680, 0x114670},
      {"fu_null_od", 0x3030, 0x00024680, 0x24680},
      {"fu_bit2_direct", 0, 0, 0x3030},
      {"fu_null_bd", 0, 0, 0x2FF0},
      {"fu_scale", 0, 0, 0x830C0},       // A0 + 0x100 + 4 * D1.L
      {"fu_areg_index", 0, 0, 0x2F10},   // A0 + 0x10 + A3.W
      {"fu_bs_index", 0, 0, 0x201F0},    // D1.L + 0x200
      {"fu_is_post", 0x3040, 0x00024680, 0x24688},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const FullCase& c = cases[i];
    SCOPED_TRACE(c.label);
    CpuBench fresh;
    fresh.Load(Program());
    fresh.A(0) = 0x3000;
    fresh.D(1) = 0x0001FFF0;  // D1.W = -16
    fresh.A(3) = 0x0000FF00;  // A3.W = -256
    const uint32_t marker = 0x6200 | static_cast<uint32_t>(i);
    std::vector<MemoryAccess> expected;
    if (c.pointer_at) {
      fresh.Write32(c.pointer_at, c.pointer);
      expected.push_back(Rd(c.pointer_at, 4, c.pointer));
    }
    fresh.Write16(c.address, marker);
    expected.push_back(Rd(c.address, 2, marker));
    RecordEverything(fresh);
    StepOver(fresh, c.label);
    EXPECT_EQ(fresh.D(0), marker);
    EXPECT_EQ(fresh.Accesses(), expected);
  }
}

TEST(AddressingModesTest, FullFormatOnThePcAndOnBothOperands) {
#if !KELB_CPU_68020
  GTEST_SKIP() << "the 68010 class reads only brief index words";
#endif
  CpuBench bench;
  bench.Load(Program());
  bench.Run("fu_pc");  // the index word's address + 8
  EXPECT_EQ(bench.D(0), 0xD00Du);

  bench.Write16(0x3102, 0x7531);
  RecordEverything(bench);
  StepOver(bench, "fu_pc_pre");  // the pointer 0x3100 lies in the code, then + 2
  EXPECT_EQ(bench.D(0), 0x7531u);
  EXPECT_EQ(bench.Accesses(), (std::vector{Rd(At("fu_pc_pre", 12), 4, 0x3100), Rd(0x3102, 2, 0x7531)}));

  // Source words, then destination words; each pointer is read when its operand is formed.
  bench.A(0) = 0x3000;
  bench.A(1) = 0x5000;
  bench.D(1) = 0x0001FFF0;
  bench.Write32(0x3030, 0x00024680);
  bench.Write32(0x24682, 0x11223344);
  bench.Write32(0x5034, 0x00026000);
  bench.Accesses().clear();
  StepOver(bench, "fu_both");
  EXPECT_EQ(bench.Accesses(), (std::vector{Rd(0x3030, 4, 0x00024680), Rd(0x24682, 4, 0x11223344),
                                           Rd(0x5034, 4, 0x00026000), Wr(0x25FFE, 4, 0x11223344)}));

  // LEA reads the pointer and nothing else.
  bench.Accesses().clear();
  StepOver(bench, "fu_lea");
  EXPECT_EQ(bench.A(1), 0x24690u);
  EXPECT_EQ(bench.Accesses(), (std::vector{Rd(0x3030, 4, 0x00024680)}));
}

struct StepCase {
  const char* label;
  int reg;  // 8 + n for An
  int32_t delta;
  MemoryAccess access;  // from the register starting at 0x4000
};

// (An)+ and -(An) by the operand size, with the byte step of 2 on A7, for reads and writes.
TEST(AddressingModesTest, RegisterSteps) {
  const StepCase cases[] = {
      {"st_b_ipi_a0", 8, 1, Rd(0x4000, 1, 0)},
      {"st_b_ipi_a7", 15, 2, Rd(0x4000, 1, 0)},
      {"st_b_pdi_a7", 15, -2, Rd(0x3FFE, 1, 0)},
      {"st_b_pdi_a6", 14, -1, Rd(0x3FFF, 1, 0)},
      {"st_w_ipi", 9, 2, Rd(0x4000, 2, 0)},
      {"st_w_pdi", 9, -2, Rd(0x3FFE, 2, 0)},
      {"st_l_ipi", 9, 4, Rd(0x4000, 4, 0)},
      {"st_l_pdi_a7", 15, -4, Rd(0x3FFC, 4, 0)},
      {"st_b_to_ipi_a7", 15, 2, Wr(0x4000, 1, 0x44)},
      {"st_b_to_pdi_a7", 15, -2, Wr(0x3FFE, 1, 0x44)},
      {"st_b_to_pdi_a5", 13, -1, Wr(0x3FFF, 1, 0x44)},
      {"st_l_to_ipi", 10, 4, Wr(0x4000, 4, 0x11223344)},
      {"st_w_to_pdi", 10, -2, Wr(0x3FFE, 2, 0x3344)},
      {"st_tst_b_a7", 15, 2, Rd(0x4000, 1, 0)},
      {"st_clr_b_a7", 15, -2, Wr(0x3FFE, 1, 0)},
      {"st_clr_l_ipi", 11, 4, Wr(0x4000, 4, 0)},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.label);
    CpuBench fresh;
    fresh.Load(Program());
    for (int n = 0; n < 16; ++n) m68k_cpu.da_regs[n] = 0x100000u + static_cast<uint32_t>(n) * 0x100;
    fresh.D(0) = 0x11223344;
    m68k_cpu.da_regs[c.reg] = 0x4000;
    uint32_t before[16];
    std::copy(std::begin(m68k_cpu.da_regs), std::end(m68k_cpu.da_regs), before);
    RecordEverything(fresh);
    StepOver(fresh, c.label);
    EXPECT_EQ(m68k_cpu.da_regs[c.reg], 0x4000u + static_cast<uint32_t>(c.delta));
    for (int n = 1; n < 16; ++n) {
      if (n == c.reg) continue;
      EXPECT_EQ(m68k_cpu.da_regs[n], before[n]) << "register " << n;
    }
    EXPECT_EQ(fresh.Accesses(), std::vector{c.access});
  }
}

uint32_t PatternByte(uint32_t address) { return (address * 37 + (address >> 8)) & 0xFF; }

struct AccessCase {
  const char* label;
  uint32_t a0, a1;
  std::vector<MemoryAccess> accesses;
  uint32_t a0_after;
};

// Each operand makes one access of its size, the destination of MOVE is never read, extension
// words are never data accesses, and the source's words come before the destination's.
TEST(AddressingModesTest, OneAccessPerOperandInOrder) {
  auto word = [](uint32_t a) { return PatternByte(a) << 8 | PatternByte(a + 1); };
  auto longword = [&](uint32_t a) { return word(a) << 16 | word(a + 2); };
  const uint32_t pc_word = At("or_pc_absl", 6);
  const AccessCase cases[] = {
      {"dm_dreg", 0x3000, 0x5000, {}, 0x3000},
      {"dm_aind", 0x3000, 0x5000, {Wr(0x5000, 2, 0x8765)}, 0x3000},
      {"dm_ad16", 0x3000, 0x5000, {Wr(0x4FFE, 2, 0x8765)}, 0x3000},
      {"dm_ad8r", 0x3000, 0x5000, {Wr(0x5011, 2, 0x8765)}, 0x3000},
      {"dm_absw", 0x3000, 0x5000, {Wr(0xFFFF8000, 2, 0x8765)}, 0x3000},
      {"dm_absl", 0x3000, 0x5000, {Wr(0x12346, 2, 0x8765)}, 0x3000},
      {"or_d16_d16", 0x3000, 0x5000, {Rd(0x3002, 2, word(0x3002)), Wr(0x5004, 2, word(0x3002))}, 0x3000},
      {"or_imm_d16", 0x3000, 0x5000, {Wr(0x5006, 4, 0x11223344)}, 0x3000},
      {"or_absl_absw", 0x3000, 0x5000, {Rd(0x13000, 2, 0x1357), Wr(0x3040, 2, 0x1357)}, 0x3000},
      {"or_idx_idx", 0x3000, 0x5000, {Rd(0x3012, 2, word(0x3012)), Wr(0x5002, 2, word(0x3012))}, 0x3000},
      {"or_pc_absl", 0x3000, 0x5000, {Rd(pc_word, 2, 0x3050), Wr(0x3050, 2, 0x3050)}, 0x3000},
      {"or_odd_long", 0x3001, 0x5003, {Rd(0x3001, 4, longword(0x3001)), Wr(0x5003, 4, longword(0x3001))}, 0x3001},
      {"or_same_word", 0x3000, 0x5000, {Rd(0x3000, 2, word(0x3000)), Wr(0x3000, 2, word(0x3000))}, 0x3000},
      {"or_byte_pi_pi", 0x3000, 0x5000, {Rd(0x3000, 1, PatternByte(0x3000)), Wr(0x3001, 1, PatternByte(0x3000))},
       0x3002},
      {"or_a0_to_pd_a0", 0x3000, 0x5000, {Wr(0x2FFC, 4, 0x3000)}, 0x2FFC},
  };
  for (const AccessCase& c : cases) {
    SCOPED_TRACE(c.label);
    CpuBench fresh;
    fresh.Load(Program());
    for (uint32_t a = 0x3000; a < 0x3100; ++a) fresh.Write8(a, PatternByte(a));
    fresh.Write16(0x13000, 0x1357);
    fresh.A(0) = c.a0;
    fresh.A(1) = c.a1;
    fresh.D(0) = 0xAAAAAAAA;
    fresh.D(1) = 0x8765;
    fresh.D(2) = 0x10;
    fresh.D(3) = 0x0000FFFE;  // D3.W = -2
    RecordEverything(fresh);
    StepOver(fresh, c.label);
    EXPECT_EQ(fresh.Accesses(), c.accesses);
    EXPECT_EQ(fresh.A(0), c.a0_after);
    const uint32_t d0 = std::string(c.label) == "dm_dreg" ? 0xAAAA8765 : 0xAAAAAAAA;
    EXPECT_EQ(fresh.D(0), d0);
  }
}

// The handlers compute the quick value and the byte step without the two tables; both must
// agree with them for every register field.
TEST(OperandConstantsTest, HandlersAgreeWithTheQuickValueAndByteStepTables) {
  for (uint32_t field = 0; field < 8; ++field) {
    EXPECT_EQ(static_cast<int32_t>(m68k_ops::field_value<kKindQuick, 9>(field << 9)), m68k_quick_values[field]);
    EXPECT_EQ(static_cast<int32_t>(m68k_ops::address_step<0>(field)), m68k_byte_steps[field]);
  }
}

}  // namespace
