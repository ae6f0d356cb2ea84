// Exception entry: the frames as they lie on the stack, the stack pointers afterwards, and the
// processor state the handler starts with.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/m68k.h"
#include "cpu_bench.h"

namespace {

constexpr uint32_t kReturnPc = 0x2468;

struct FrameCase {
  const char* name;
  uint32_t vector;
  uint32_t instruction_address;
  uint16_t sr;  // before the exception (its S and M choose the stack)
  // Expected words from the new A7 upwards.
  std::vector<uint16_t> frame;
  char stack;  // the field the frame lies below: 'i' isp, 'm' msp
};

std::vector<uint16_t> Words(CpuBench& bench, uint32_t address, size_t count) {
  std::vector<uint16_t> words;
  for (size_t i = 0; i < count; ++i) words.push_back(static_cast<uint16_t>(bench.Read16(address + 2 * static_cast<uint32_t>(i))));
  return words;
}

const FrameCase kFrames[] = {
    {"TRAP #3 from user mode", 35, 0, 0x0000, {0x0000, 0x0000, 0x2468, 0x008C}, 'i'},
    {"division by zero in supervisor mode", 5, 0x2460, 0x2700, {0x2700, 0x0000, 0x2468, 0x2014, 0x0000, 0x2460}, 'i'},
    {"trace", 9, 0x2464, 0xA000, {0xA000, 0x0000, 0x2468, 0x2024, 0x0000, 0x2464}, 'i'},
    {"CHK", 6, 0x2462, 0x2000, {0x2000, 0x0000, 0x2468, 0x2018, 0x0000, 0x2462}, 'i'},
    {"TRAPV", 7, 0x2466, 0x2002, {0x2002, 0x0000, 0x2468, 0x201C, 0x0000, 0x2466}, 'i'},
    {"privilege violation", 8, 0, 0x0000, {0x0000, 0x0000, 0x2468, 0x0020}, 'i'},
    {"A-line", 10, 0, 0x2000, {0x2000, 0x0000, 0x2468, 0x0028}, 'i'},
    {"RTE format error", 14, 0, 0x2000, {0x2000, 0x0000, 0x2468, 0x0038}, 'i'},
    {"bus error frame", 2, 0, 0x2000, {0x2000, 0x0000, 0x2468, 0xA008, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 'i'},
    {"level-1 autovector", 25, 0, 0x2100, {0x2100, 0x0000, 0x2468, 0x0064}, 'i'},
#if KELB_CPU_68020
    {"a trap on the master stack stays there", 33, 0, 0x3000, {0x3000, 0x0000, 0x2468, 0x0084}, 'm'},
    {"a trap from user mode with M set goes to the master stack", 33, 0, 0x1000, {0x1000, 0x0000, 0x2468, 0x0084}, 'm'},
#else
    {"a trap from user mode with M set uses the interrupt stack", 33, 0, 0x1000, {0x1000, 0x0000, 0x2468, 0x0084}, 'i'},
#endif
};

TEST(CpuExceptionTest, FramesOnTheStack) {
  for (const FrameCase& row : kFrames) {
    SCOPED_TRACE(row.name);
    CpuBench bench;
    bench.SetSR(row.sr);
    m68k_cpu.special_flags.store(0);
    m68k_set_program_counter(kReturnPc);
    const uint32_t isp = m68k_cpu.s && !m68k_cpu.m ? bench.A(7) : m68k_cpu.isp;
    const uint32_t msp = m68k_cpu.s && m68k_cpu.m ? bench.A(7) : m68k_cpu.msp;
    const uint32_t usp = m68k_cpu.s ? m68k_cpu.usp : bench.A(7);
    const uint32_t top = row.stack == 'i' ? isp : msp;
    m68k_take_exception(row.vector, row.instruction_address);
    const uint32_t frame_size = static_cast<uint32_t>(row.frame.size()) * 2;
    EXPECT_EQ(bench.A(7), top - frame_size);
    EXPECT_EQ(Words(bench, bench.A(7), row.frame.size()), row.frame);
    EXPECT_EQ(bench.PC(), CpuBench::kVectorStops + 4 * row.vector);
    EXPECT_EQ(m68k_cpu.s, 1);
    EXPECT_EQ(m68k_cpu.t1 | m68k_cpu.t0, 0);
    EXPECT_EQ(m68k_cpu.interrupt_mask, (row.sr >> 8) & 7u);  // never changed by the entry
    if (!(row.sr & 0x2000)) {
      EXPECT_EQ(m68k_cpu.usp, usp);
    }
  }
}

TEST(CpuExceptionTest, TrapFromUserModeSavesTheUserStack) {
  CpuBench bench;
  bench.SetSR(0x0000);
  m68k_cpu.isp = 0x2000;
  bench.A(7) = 0x1000;
  m68k_set_program_counter(kReturnPc);
  m68k_take_exception(35, 0);
  EXPECT_EQ(m68k_cpu.usp, 0x1000u);
  EXPECT_EQ(bench.A(7), 0x1FF8u);
  EXPECT_EQ(bench.Read16(0x1FFE), 0x008Cu);
}

#if KELB_CPU_68020
// An interrupt taken on the master stack leaves its frame there and continues on the interrupt
// stack with a throwaway frame; only this entry clears M.
TEST(CpuExceptionTest, InterruptWithMasterStackBuildsAThrowawayFrame) {
  CpuBench bench;
  bench.SetSR(0x3000);  // S and M: A7 is the master stack
  const uint32_t msp = bench.A(7);
  const uint32_t isp = m68k_cpu.isp;
  m68k_set_program_counter(kReturnPc);
  m68k_take_exception(25, 0);
  EXPECT_EQ(m68k_cpu.msp, msp - 8);
  EXPECT_EQ(Words(bench, msp - 8, 4), (std::vector<uint16_t>{0x3000, 0x0000, 0x2468, 0x0064}));
  EXPECT_EQ(bench.A(7), isp - 8);
  EXPECT_EQ(Words(bench, isp - 8, 4), (std::vector<uint16_t>{0x3000, 0x0000, 0x2468, 0x1064}));
  EXPECT_EQ(m68k_cpu.m, 0);
}

TEST(CpuExceptionTest, OtherExceptionsKeepTheMasterStack) {
  CpuBench bench;
  bench.SetSR(0x3000);
  const uint32_t msp = bench.A(7);
  m68k_set_program_counter(kReturnPc);
  m68k_take_exception(32, 0);
  EXPECT_EQ(m68k_cpu.m, 1);
  EXPECT_EQ(bench.A(7), msp - 8);
  // The stacked state unwinds: the SR read back from the frame selects the same stack.
  m68k_cpu.sr = static_cast<uint16_t>(bench.Read16(bench.A(7)));
  bench.A(7) += 8;
  m68k_unpack_sr();
  EXPECT_EQ(bench.A(7), msp);
}
#else
TEST(CpuExceptionTest, InterruptWithMSetBuildsNoThrowawayFrame) {
  CpuBench bench;
  bench.SetSR(0x3000);
  const uint32_t isp = bench.A(7);
  m68k_set_program_counter(kReturnPc);
  m68k_take_exception(25, 0);
  EXPECT_EQ(bench.A(7), isp - 8);
  EXPECT_EQ(bench.Read16(isp - 2), 0x0064u);
}
#endif

TEST(CpuExceptionTest, EntryDropsADueTraceAndEndsAStop) {
  CpuBench bench;
  bench.SetSR(0xA700);
  m68k_cpu.stopped = 1;
  m68k_set_special_flags(m68k_sf_trace_due | m68k_sf_stopped);
  m68k_set_program_counter(kReturnPc);
  m68k_take_exception(32, 0);
  EXPECT_EQ(m68k_special_flags() & (m68k_sf_trace | m68k_sf_trace_due | m68k_sf_stopped), 0u);
  EXPECT_EQ(m68k_cpu.stopped, 0);
  EXPECT_EQ(m68k_cpu.t1, 0);
  EXPECT_EQ(bench.Read16(bench.A(7)), 0xA700u);  // the stacked SR still shows T1
}

TEST(CpuExceptionTest, VectorBaseRegisterMovesTheTable) {
  CpuBench bench;
  m68k_cpu.vbr = 0x3000;
  bench.Write32(0x3000 + 4 * 40, 0x5000);
  m68k_set_program_counter(kReturnPc);
  m68k_take_exception(40, 0);
  EXPECT_EQ(bench.PC(), 0x5000u);
}

}  // namespace
