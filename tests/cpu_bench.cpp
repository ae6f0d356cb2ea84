/*
 * Sets up the emulated processor and its guest RAM for a test, then drives it step by step.
 * Processor, memory map, RAM buffer and access log are all process-wide, so a new CpuBench resets
 * what an earlier one uses, and only one can be in use at a time. The bench's own reads and writes
 * go straight to the RAM buffer, while the processor's data accesses go through the mapped bank,
 * which may be the recording or the counting one. A test loads code, sets registers and flags,
 * steps or runs to a STOP, and then reads the state back.
 */
#include "cpu_bench.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "memory/memory.h"
#include "memory/ram_rom.h"
#include "shell/lifecycle.h"

namespace {

// Allocated by the first bench and kept for the life of the process; each constructor clears it.
uint8_t* g_ram = nullptr;
bool g_table_built = false;
std::vector<MemoryAccess> g_accesses;

// The mask works because kRamSize is a power of two. It mirrors RAM through the 32-bit space:
// 0x01001000 reaches offset 0x1000.
uint8_t* Byte(uint32_t address) { return g_ram + (address & (CpuBench::kRamSize - 1)); }

void Log(uint32_t address, int size, bool write, uint32_t value) {
  g_accesses.push_back({address, size, write, value});
}

uint32_t RecordReadLong(uint32_t a) {
  const uint32_t v = RamBank.ReadLong(a);
  Log(a, 4, false, v);
  return v;
}
uint32_t RecordReadWord(uint32_t a) {
  const uint32_t v = RamBank.ReadWord(a);
  Log(a, 2, false, v);
  return v;
}
uint32_t RecordReadByte(uint32_t a) {
  const uint32_t v = RamBank.ReadByte(a);
  Log(a, 1, false, v);
  return v;
}
void RecordWriteLong(uint32_t a, uint32_t v) {
  Log(a, 4, true, v);
  RamBank.WriteLong(a, v);
}
void RecordWriteWord(uint32_t a, uint32_t v) {
  // The value is cut to the access size so that stray upper bits in the argument cannot make a log
  // entry differ from the expected one. The bank still gets the full argument.
  Log(a, 2, true, v & 0xFFFF);
  RamBank.WriteWord(a, v);
}
void RecordWriteByte(uint32_t a, uint32_t v) {
  Log(a, 1, true, v & 0xFF);
  RamBank.WriteByte(a, v);
}
// Asking for a host pointer is not logged, and neither is whatever is then read or written through
// that pointer.
uint8_t* RecordHostAddress(uint32_t a) { return RamBank.HostAddress(a); }
int RecordRangeValid(uint32_t a, uint32_t s) { return RamBank.RangeValid(a, s); }

const MemoryBank kRecordingBank = {RecordReadLong,  RecordReadWord,  RecordReadByte,    RecordWriteLong,
                                   RecordWriteWord, RecordWriteByte, RecordHostAddress, RecordRangeValid};

// The comma operator counts the call first and then yields the RAM bank's result.
uint32_t CountedReadLong(uint32_t a) { return ++g_counted_bank_calls, RamBank.ReadLong(a); }
uint32_t CountedReadWord(uint32_t a) { return ++g_counted_bank_calls, RamBank.ReadWord(a); }
uint32_t CountedReadByte(uint32_t a) { return ++g_counted_bank_calls, RamBank.ReadByte(a); }
void CountedWriteLong(uint32_t a, uint32_t v) { ++g_counted_bank_calls, RamBank.WriteLong(a, v); }
void CountedWriteWord(uint32_t a, uint32_t v) { ++g_counted_bank_calls, RamBank.WriteWord(a, v); }
void CountedWriteByte(uint32_t a, uint32_t v) { ++g_counted_bank_calls, RamBank.WriteByte(a, v); }
uint8_t* CountedHostAddress(uint32_t a) { return RamBank.HostAddress(a); }
int CountedRangeValid(uint32_t a, uint32_t size) { return RamBank.RangeValid(a, size); }

}  // namespace

// The constructor does not reset this count, so a test has to clear it or compare it before and
// after.
uint64_t g_counted_bank_calls;
const MemoryBank kCountingRamBank = {CountedReadLong,  CountedReadWord,  CountedReadByte,    CountedWriteLong,
                                     CountedWriteWord, CountedWriteByte, CountedHostAddress, CountedRangeValid};

CpuBench::CpuBench() {
  InstallLayerHooks();
  if (!g_ram) g_ram = static_cast<uint8_t*>(std::calloc(1, kRamSize));
  std::memset(g_ram, 0, kRamSize);
  RamBase = g_ram;
  RamSize = kRamSize;
  BuildMemoryMaps();
  // This overrides the map just built: 256 pages of 64 KB put all 16 MB on the RAM bank, and a
  // bank mapped by an earlier test disappears.
  MapBanks(NormalMap, &RamBank, 0, 256);
  SetOverlay(0);
  g_accesses.clear();
  if (!g_table_built) {
    m68k_build_handler_table();
    g_table_built = true;
  }

  // Each table entry points at a four-byte STOP of its own, so the PC alone tells which exception
  // was taken. The table fills 0 to 0x3FF and the STOPs 0x400 to 0x7FF; test code must stay out of
  // both.
  for (uint32_t vector = 0; vector < 256; ++vector) {
    Write32(vector * 4, kVectorStops + vector * 4);
    Write16(kVectorStops + vector * 4, 0x4E72);  // STOP #$2700
    Write16(kVectorStops + vector * 4 + 2, 0x2700);
  }
  for (uint32_t& reg : m68k_cpu.da_regs) reg = 0;
  // Entry 15 is A7. It has to agree with isp, the active stack pointer when s is 1 and m is 0.
  m68k_cpu.da_regs[15] = kSupervisorStack;
  m68k_cpu.usp = kUserStack;
  m68k_cpu.isp = kSupervisorStack;
  m68k_cpu.msp = kMasterStack;
  m68k_cpu.s = 1;
  m68k_cpu.m = 0;
  m68k_cpu.t0 = m68k_cpu.t1 = 0;
  m68k_cpu.stopped = 0;
  m68k_cpu.interrupt_mask = 7;
  m68k_cpu.vbr = m68k_cpu.sfc = m68k_cpu.dfc = 0;
  m68k_cacr = m68k_caar = 0;
  m68k_flag_image.cznv = 0;
  m68k_flag_image.x = 0;
  m68k_cpu.special_flags.store(0);
  m68k_set_program_counter(kCodeOrigin);
}

CpuBench::~CpuBench() { g_accesses.clear(); }

void CpuBench::Load(const GuestProgram& program) {
  // Only the pointer is kept for looking up labels, so the program must outlive its use here; its
  // bytes are copied into RAM.
  program_ = &program;
  for (size_t i = 0; i < program.bytes.size(); ++i) *Byte(program.origin + static_cast<uint32_t>(i)) = program.bytes[i];
}

void CpuBench::LoadCode(uint32_t address, const std::vector<uint16_t>& words) {
  for (uint16_t word : words) {
    Write16(address, word);
    address += 2;
  }
}

void CpuBench::Run(const std::string& label, uint32_t max_steps) {
  // A failed ASSERT returns from this function only, so the calling test carries on with nothing
  // run.
  ASSERT_NE(program_, nullptr) << "no guest program loaded";
  RunFrom(program_->Address(label), max_steps);
}

void CpuBench::RunFrom(uint32_t address, uint32_t max_steps) {
  SetPC(address);
  RunToStop(max_steps);
}

void CpuBench::RunToStop(uint32_t max_steps) {
  for (uint32_t step = 0; step < max_steps; ++step) {
    // The opcode is checked before each step, so a start on a STOP runs nothing. It is read from
    // the RAM buffer, not through the map, and leaves no entry in the access log.
    if (Read16(PC()) == 0x4E72) return;
    m68k_step();
  }
  ADD_FAILURE() << "no STOP reached after " << max_steps << " instructions; PC " << std::hex << PC();
}

void CpuBench::Step() { m68k_step(); }

int CpuBench::TakenVector() const {
  const uint32_t pc = PC();
  // The PC must stand on the first word of a STOP: 0x41C gives 7, while 0x41E or anything outside
  // 0x400 to 0x7FF gives -1.
  if (pc < kVectorStops || pc >= kVectorStops + 1024 || (pc & 3)) return -1;
  return static_cast<int>((pc - kVectorStops) / 4);
}

uint32_t CpuBench::CCR() const {
  m68k_pack_sr();
  return m68k_cpu.sr & 0x1F;
}

void CpuBench::SetCCR(uint32_t ccr) {
  // Packing first brings the upper byte of sr up to date, so that unpacking changes nothing but
  // the condition codes.
  m68k_pack_sr();
  m68k_cpu.sr = static_cast<uint16_t>((m68k_cpu.sr & 0xFF00) | (ccr & 0x1F));
  m68k_unpack_sr();
  m68k_clear_special_flags(m68k_sf_irq_soon);
}

uint32_t CpuBench::SR() const {
  m68k_pack_sr();
  return m68k_cpu.sr;
}

void CpuBench::SetSR(uint32_t sr) {
  m68k_pack_sr();
  m68k_cpu.sr = static_cast<uint16_t>(sr);
  m68k_unpack_sr();
  m68k_clear_special_flags(m68k_sf_irq_soon);
}

uint32_t CpuBench::Read8(uint32_t address) const { return *Byte(address); }
// Values are put together byte by byte, high byte first. Odd addresses therefore work, and an
// access across the end of RAM wraps to its start.
uint32_t CpuBench::Read16(uint32_t address) const { return Read8(address) << 8 | Read8(address + 1); }
uint32_t CpuBench::Read32(uint32_t address) const { return Read16(address) << 16 | Read16(address + 2); }
void CpuBench::Write8(uint32_t address, uint32_t value) { *Byte(address) = static_cast<uint8_t>(value); }
void CpuBench::Write16(uint32_t address, uint32_t value) {
  Write8(address, value >> 8);
  Write8(address + 1, value);
}
void CpuBench::Write32(uint32_t address, uint32_t value) {
  Write16(address, value >> 16);
  Write16(address + 2, value);
}

StackedFrame CpuBench::FrameAt(uint32_t sp) const {
  // The fields lie at offsets 0, 2, 6 and 8. In a frame of only four words the last one is
  // whatever was on the stack before.
  return {Read16(sp), Read32(sp + 2), Read16(sp + 6), Read32(sp + 8)};
}

void CpuBench::RecordPages(uint32_t first_page, uint32_t count) {
  MapBanks(NormalMap, &kRecordingBank, first_page, count);
}

std::vector<MemoryAccess>& CpuBench::Accesses() { return g_accesses; }
