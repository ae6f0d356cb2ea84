// The processor state: SR packing and the stack switches, the instruction-stream helpers, the
// condition codes and the machine reset.
#include <gtest/gtest.h>


#include "condition_table.h"
#include "cpu/decoder.h"
#include "cpu/m68k.h"
#include "cpu_bench.h"
#include "memory/io_decoder.h"
#include "memory/ram_rom.h"
#include "memory_fixture.h"

namespace {

constexpr uint32_t kOld = 0xA7A7A7A7;

struct StackSwitchCase {
  const char* name;
  uint8_t s, m;     // state before
  uint16_t new_sr;  // unpacked
  // The stack A7 must come from after the switch, and the field A7 must have been saved into
  // ('u' usp, 'i' isp, 'm' msp, '-' none).
  char loads, saves;
};

uint32_t& Field(char which) {
  return which == 'u' ? m68k_cpu.usp : which == 'i' ? m68k_cpu.isp : m68k_cpu.msp;
}

#if KELB_CPU_68020
const StackSwitchCase kStackSwitches[] = {
    {"supervisor to user from the interrupt stack", 1, 0, 0x0000, 'u', 'i'},
    {"supervisor to user from the master stack", 1, 1, 0x0000, 'u', 'm'},
    {"user to supervisor on the interrupt stack", 0, 0, 0x2000, 'i', 'u'},
    {"user to supervisor on the master stack", 0, 0, 0x3000, 'm', 'u'},
    {"master to interrupt stack", 1, 1, 0x2000, 'i', 'm'},
    {"interrupt to master stack", 1, 0, 0x3000, 'm', 'i'},
    {"user mode with M set switches nothing", 0, 0, 0x1000, '-', '-'},
    {"supervisor with M unchanged", 1, 1, 0x3700, '-', '-'},
};
#else
const StackSwitchCase kStackSwitches[] = {
    {"supervisor to user", 1, 0, 0x0000, 'u', 'i'},
    {"supervisor with M set to user", 1, 1, 0x0000, 'u', 'i'},
    {"user to supervisor", 0, 0, 0x2000, 'i', 'u'},
    {"user to supervisor with M set uses the interrupt stack", 0, 0, 0x3000, 'i', 'u'},
    {"M alone switches nothing", 1, 0, 0x3000, '-', '-'},
    {"user mode with M set switches nothing", 0, 0, 0x1000, '-', '-'},
};
#endif

TEST(CpuStateTest, StackSwitchesOnUnpack) {
  for (const StackSwitchCase& row : kStackSwitches) {
    SCOPED_TRACE(row.name);
    CpuBench bench;
    m68k_cpu.s = row.s;
    m68k_cpu.m = row.m;
    m68k_cpu.usp = 0x1111;
    m68k_cpu.isp = 0x2222;
    m68k_cpu.msp = 0x3333;
    bench.A(7) = kOld;
    m68k_cpu.sr = row.new_sr;
    m68k_unpack_sr();
    if (row.loads == '-') {
      EXPECT_EQ(bench.A(7), kOld);
      EXPECT_EQ(m68k_cpu.usp, 0x1111u);
      EXPECT_EQ(m68k_cpu.isp, 0x2222u);
      EXPECT_EQ(m68k_cpu.msp, 0x3333u);
    } else {
      const uint32_t expected = row.loads == 'u' ? 0x1111 : row.loads == 'i' ? 0x2222 : 0x3333;
      EXPECT_EQ(bench.A(7), expected);
      EXPECT_EQ(Field(row.saves), kOld);
    }
  }
}

TEST(CpuStateTest, PackAndUnpackRoundTrips) {
  CpuBench bench;
  m68k_cpu.sr = 0xFFFF;
  m68k_unpack_sr();
  m68k_pack_sr();
  EXPECT_EQ(m68k_cpu.sr, 0xF71F);  // bits 11 and 7-5 are not kept

  const uint16_t values[] = {0x2700, 0x2710, 0x001F, 0x0000, 0x8000, 0x4000, 0x3515, 0x270A};
  for (uint16_t value : values) {
    SCOPED_TRACE(value);
    CpuBench fresh;
    fresh.SetSR(value);
    m68k_cpu.special_flags.store(0);
    const uint32_t a7 = fresh.A(7), usp = m68k_cpu.usp, isp = m68k_cpu.isp, msp = m68k_cpu.msp;
    m68k_pack_sr();
    EXPECT_EQ(m68k_cpu.sr, value & 0xF71F);
    m68k_unpack_sr();  // the value just packed: no register and no stack changes
    EXPECT_EQ(fresh.A(7), a7);
    EXPECT_EQ(m68k_cpu.usp, usp);
    EXPECT_EQ(m68k_cpu.isp, isp);
    EXPECT_EQ(m68k_cpu.msp, msp);
    const uint32_t flags = m68k_special_flags();
    EXPECT_TRUE(flags & m68k_sf_irq_soon);
    EXPECT_EQ((flags & m68k_sf_trace) != 0, (value & 0xC000) != 0);
  }
}

TEST(CpuStateTest, FlagImageBitPositions) {
  CpuBench bench;
  bench.SetCCR(kX | kN | kZ | kV | kC);
  EXPECT_EQ(m68k_flag_image.cznv, kFlagC | kFlagZ | kFlagN | kFlagV);
  EXPECT_EQ(m68k_flag_image.x, 1u);
  bench.SetCCR(kZ);
  EXPECT_EQ(m68k_flag_image.cznv, kFlagZ);
  EXPECT_EQ(m68k_flag_image.x, 0u);
}

TEST(CpuStateTest, UnpackWithoutTraceBitsClearsTheTraceRequests) {
  CpuBench bench;
  m68k_set_special_flags(m68k_sf_trace | m68k_sf_trace_due);
  m68k_cpu.sr = 0x2700;
  m68k_unpack_sr();
  EXPECT_EQ(m68k_special_flags() & (m68k_sf_trace | m68k_sf_trace_due), 0u);
}

// The sixteen conditions against the manual's table, on every combination of N, Z, V and C.
TEST(CpuStateTest, ConditionCodes) {
  CpuBench bench;
  for (uint32_t cc = 0; cc < 16; ++cc) EXPECT_STREQ(m68k_condition_names[cc], kConditionTests[cc].name);
  for (uint32_t ccr = 0; ccr < 16; ++ccr) {
    bench.SetCCR(ccr);
    for (uint32_t cc = 0; cc < 16; ++cc) {
      EXPECT_EQ(m68k_test_condition(cc) != 0, ConditionHolds(cc, ccr))
          << kConditionTests[cc].name << " on NZVC " << ccr;
    }
  }
}

TEST(CpuStateTest, ConditionOutOfRangeIsAnInternalCheck) {
  CpuBench bench;
  volatile uint32_t cc = 16;
  EXPECT_EXIT(m68k_test_condition(cc), testing::ExitedWithCode(1), "condition code");
}

TEST(CpuStateTest, ProgramCounterAndFetches) {
  CpuBench bench;
  bench.Write16(0x2000, 0xFFFE);
  bench.Write16(0x2002, 0x1234);
  bench.Write32(0x2004, 0x89ABCDEF);
  m68k_set_program_counter(0x2000);
  EXPECT_EQ(m68k_get_program_counter(), 0x2000u);
  EXPECT_EQ(m68k_fetch_word(), 0xFFFEu);  // zero-extended
  EXPECT_EQ(m68k_fetch_word(), 0x1234u);
  EXPECT_EQ(m68k_get_program_counter(), 0x2004u);
  EXPECT_EQ(m68k_fetch_long(), 0x89ABCDEFu);
  EXPECT_EQ(m68k_get_program_counter(), 0x2008u);
  // The top byte of a guest address never matters, but the PC keeps it.
  m68k_set_program_counter(0x12002000);
  EXPECT_EQ(m68k_fetch_word(), 0xFFFEu);
  EXPECT_EQ(m68k_get_program_counter(), 0x12002002u);
}

// An instruction whose words run past the end of the host block is read as the guest sees
// those addresses, never from outside the block.
TEST(CpuStateTest, FetchesAtTheEndOfTheBlockWrapLikeTheGuest) {
  CpuBench bench;
  const uint32_t last = CpuBench::kRamSize - 2;
  bench.Write16(last, 0x303C);  // MOVE.W #imm,D0: the immediate wraps to guest address 0
  bench.Write16(0, 0x4321);
  bench.Write16(2, 0x4E72);
  m68k_set_program_counter(last);
  bench.Step();
  EXPECT_EQ(bench.D(0) & 0xFFFF, 0x4321u);
  EXPECT_EQ(bench.PC(), CpuBench::kRamSize + 2);
  // The next instruction is fetched from the wrapped address through a fresh mapping.
  bench.Write16(2, 0x7005);  // MOVEQ #5,D0
  bench.Step();
  EXPECT_EQ(bench.D(0), 5u);
}

TEST(CpuStateTest, SequentialRunOffTheEndOfTheBlock) {
  CpuBench bench;
  uint32_t address = CpuBench::kRamSize - 6;
  bench.LoadCode(address, {0x7001, 0x7202, 0x7403});  // MOVEQ #1,D0; #2,D1; #3,D2
  bench.LoadCode(0, {0x7604, 0x4E72, 0x2700});        // MOVEQ #4,D3 at the wrapped address
  bench.RunFrom(address);
  EXPECT_EQ(bench.D(0), 1u);
  EXPECT_EQ(bench.D(1), 2u);
  EXPECT_EQ(bench.D(2), 3u);
  EXPECT_EQ(bench.D(3), 4u);
  EXPECT_EQ(bench.PC() & 0xFFFFFF, 2u);
}

TEST(CpuStateTest, BranchOutOfTheBlockRemaps) {
  CpuBench bench;
  const uint32_t start = CpuBench::kRamSize - 0x10;
  bench.LoadCode(start, {0x6000, 0x1010});  // BRA.W to start + 2 + 0x1010, past the end
  bench.LoadCode(0x1002, {0x7007, 0x4E72, 0x2700});
  bench.RunFrom(start);
  EXPECT_EQ(bench.D(0), 7u);
  EXPECT_EQ(bench.PC() & 0xFFFFFF, 0x1004u);
}

TEST(MachineResetTest, LoadsTheRomVectorsAndKeepsTheRegisters) {
  MacMemory memory(0x100000);
  CpuBench& bench = memory.bench();
  StoreBig32(RomImage, 0x4D1F8172);
  StoreBig32(RomImage + 4, 0x0040002A);
  for (int x = 0; x < 2; ++x) {
    SCOPED_TRACE(x);
    bench.SetSR(0x0000 | (x ? 0x10 : 0));
    bench.D(3) = 0xDEADBEEF;
    bench.A(2) = 0x12345678;
    m68k_cpu.usp = 0x4444;
    m68k_cpu.vbr = 0x100;
    m68k_set_special_flags(m68k_sf_leave | m68k_sf_trace);
    m68k_reset_machine();
    EXPECT_EQ(bench.PC(), 0x0040002Au);
    EXPECT_EQ(bench.A(7), 0x4D1F8172u);
    EXPECT_EQ(bench.SR(), x ? 0x2710u : 0x2700u);
    EXPECT_EQ(bench.D(3), 0xDEADBEEFu);
    EXPECT_EQ(bench.A(2), 0x12345678u);
    EXPECT_EQ(m68k_cpu.usp, 0x4444u);
    EXPECT_EQ(m68k_cpu.vbr, 0u);
    EXPECT_EQ(m68k_special_flags(), 0u);
    EXPECT_EQ(CurrentMap, static_cast<const MemoryBank* const*>(OverlayMap));
  }
}

}  // namespace

// The overlay shows only the first megabyte of RAM at 0x600000: code that runs off its end
// fetches what the guest sees next, not the RAM behind the first megabyte.
TEST(CpuFetchWindowTest, OverlayRamEndsAfterItsMegabyte) {
  MacMemory memory(0x400000);
  CpuBench& bench = memory.bench();
  uint8_t* ram = memory.ram();
  auto put = [ram](uint32_t offset, std::initializer_list<uint16_t> words) {
    for (uint16_t word : words) {
      StoreBig16(ram + offset, word);
      offset += 2;
    }
  };
  put(0xFFFFC, {0x7001, 0x7202});   // MOVEQ #1,D0; MOVEQ #2,D1 at 0x6FFFFC
  put(0x100000, {0x7609});          // what lies behind the megabyte: must not run
  put(0x000000, {0x7603, 0x4E72});  // 0x700000 is unmapped, which fetches from RAM offset 0
  bench.SetPC(0x6FFFFC);
  bench.Step();
  bench.Step();
  bench.Step();
  EXPECT_EQ(bench.D(0), 1u);
  EXPECT_EQ(bench.D(1), 2u);
  EXPECT_EQ(bench.D(3), 3u);
}

// Every change of the bank tables maps the PC afresh, also in the middle of an instruction
// stream: the next instruction comes from what the guest now sees at the PC.
namespace {

// A VIA whose byte writes switch the overlay, as the guest's port A write does.
void OverlayOffOnWrite(uint32_t, uint32_t) { SetOverlay(0); }

}  // namespace

TEST(CpuFetchWindowTest, OverlaySwitchMapsThePcAfresh) {
  MacMemory memory(0x100000);
  CpuBench& bench = memory.bench();
  uint8_t* ram = memory.ram();
  IoDevices[kViaArea].WriteByte = OverlayOffOnWrite;
  // move.b d0,(a0); moveq #3,d1 / moveq #4,d1; stop: the ROM's copy at 0x100 writes the VIA,
  // and the instruction after the write is the RAM's.
  const uint16_t rom_code[] = {0x1080, 0x7204, 0x4E72, 0x2700};
  const uint16_t ram_code[] = {0x1080, 0x7203, 0x4E72, 0x2700};
  for (uint32_t i = 0; i < 4; ++i) {
    StoreBig16(RomImage + 0x100 + 2 * i, rom_code[i]);
    StoreBig16(ram + 0x100 + 2 * i, ram_code[i]);
  }
  ASSERT_EQ(OverlayOn, 1);
  bench.SetPC(0x100);
  bench.A(0) = 0xEFE1FE;
  bench.Step();
  EXPECT_EQ(OverlayOn, 0);
  bench.Step();
  EXPECT_EQ(bench.D(1), 3u) << "the instruction after the switch ran from the old mapping";
  EXPECT_EQ(bench.PC(), 0x104u);
}
