// The processor state: status-register packing with the stack switches, the program counter's
// mapping onto host memory, and the machine reset.
#include <limits>

#include "base/internal_check.h"
#include "cpu/instruction_clock.h"
#include "cpu/m68k.h"
#include "memory/ram_rom.h"

m68k_state m68k_cpu;
m68k_flags m68k_flag_image;
uint32_t m68k_cacr;
uint32_t m68k_caar;

namespace {

void NoDeviceWork() {}
int NothingServed() { return 0; }
uint64_t NoStoppedTime(int) { return 0; }

[[noreturn]] void NoFpu() { InternalCheckFailed("Kelb: Bug! An F-line handler ran before the floating-point unit was installed.\n"); }
void NoFpu(uint32_t) { NoFpu(); }
void NoFpu(uint32_t, uint32_t) { NoFpu(); }
void NoFpu(uint32_t, uint32_t, uint32_t) { NoFpu(); }

// Without a time base the clock only counts.
void NoTimeBaseEvent() { m68k_set_instruction_countdown(std::numeric_limits<int32_t>::max()); }

}  // namespace

M68kHooks m68k_hooks = {NoDeviceWork,  NoDeviceWork,  NoDeviceWork, NoStoppedTime,
                        NothingServed, NothingServed, NoDeviceWork};

M68kFpuCalls m68k_fpu = {NoFpu, NoFpu, NoFpu, NoFpu, NoFpu, NoFpu, NoFpu};

M68kInstructionClock m68k_instruction_clock = {std::numeric_limits<int32_t>::max(),
                                               std::numeric_limits<int32_t>::max(), 0, NoTimeBaseEvent};

void m68k_set_instruction_countdown(int32_t distance) {
  M68kInstructionClock& clock = m68k_instruction_clock;
  clock.elapsed += static_cast<uint64_t>(int64_t{clock.span} - clock.countdown);
  clock.span = clock.countdown = distance > 0 ? distance : 1;
}

namespace {

// Instructions near the end of a host block run from a copy of the guest bytes, so that no
// fetch ever reads past the block.
uint8_t g_fetch_bounce[kM68kMaxInstructionBytes];

uint32_t& a7() { return m68k_cpu.da_regs[15]; }

// The stored field of the stack that A7 is while the processor is in state (s, m).
uint32_t& stack_field(uint8_t s, uint8_t m) {
  if (!s) return m68k_cpu.usp;
#if KELB_CPU_68020
  if (m) return m68k_cpu.msp;
#else
  (void)m;
#endif
  return m68k_cpu.isp;
}

}  // namespace

void m68k_pack_sr() {
  const uint32_t cznv = m68k_flag_image.cznv;
  m68k_cpu.sr = static_cast<uint16_t>(
      m68k_cpu.t1 << 15 | m68k_cpu.t0 << 14 | m68k_cpu.s << 13 | m68k_cpu.m << 12 |
      (m68k_cpu.interrupt_mask & 7) << 8 | (m68k_flag_image.x & 1) << 4 | ((cznv >> 7) & 1) << 3 |
      ((cznv >> 6) & 1) << 2 | ((cznv >> 11) & 1) << 1 | (cznv & 1));
}

void m68k_unpack_sr() {
  const uint8_t old_s = m68k_cpu.s;
  const uint8_t old_m = m68k_cpu.m;
  const uint32_t sr = m68k_cpu.sr;
  m68k_cpu.t1 = (sr >> 15) & 1;
  m68k_cpu.t0 = (sr >> 14) & 1;
  m68k_cpu.s = (sr >> 13) & 1;
  m68k_cpu.m = (sr >> 12) & 1;
  m68k_cpu.interrupt_mask = (sr >> 8) & 7;
  m68k_flag_image.x = (sr >> 4) & 1;
  m68k_flag_image.cznv = ((sr >> 3) & 1) << 7 | ((sr >> 2) & 1) << 6 | ((sr >> 1) & 1) << 11 | (sr & 1);

  uint32_t& old_stack = stack_field(old_s, old_m);
  uint32_t& new_stack = stack_field(m68k_cpu.s, m68k_cpu.m);
  if (&old_stack != &new_stack) {
    old_stack = a7();
    a7() = new_stack;
  }

  m68k_set_special_flags(m68k_sf_irq_soon);
  if (m68k_cpu.t1 || m68k_cpu.t0) m68k_set_special_flags(m68k_sf_trace);
  else m68k_clear_special_flags(m68k_sf_trace | m68k_sf_trace_due);
}

namespace {

void fetch_from(uint8_t* host, const uint8_t* block, uintptr_t span) {
  m68k_cpu.fetch_base = host;
  m68k_cpu.fetch_pointer = host;
  m68k_cpu.fetch_window_start = block;
  m68k_cpu.fetch_window_end = block + span;
  m68k_cpu.fetch_window_span = span;
}

}  // namespace

namespace {

// Any address outside the RAM case: the bank's own block, or the copy near a block's end.
[[gnu::noinline]] void map_program_counter_through_bank(uint32_t address) {
  uint8_t* host = HostAddressOf(address);
  const uint8_t* block = nullptr;
  uint32_t block_size = 0;
  if (FetchBlockOf(address, &block, &block_size) && block_size >= kM68kMaxInstructionBytes) {
    const uintptr_t span = block_size - kM68kMaxInstructionBytes + 1;
    if (reinterpret_cast<uintptr_t>(host) - reinterpret_cast<uintptr_t>(block) < span)
      return fetch_from(host, block, span);
  }
  // Near the end of a block: one instruction runs from a copy of what the guest sees there, and
  // the next fetch maps the PC again.
  for (uint32_t i = 0; i < kM68kMaxInstructionBytes; ++i)
    g_fetch_bounce[i] = static_cast<uint8_t>(PeekByte(address + i));
  fetch_from(g_fetch_bounce, g_fetch_bounce, 1);
}

}  // namespace

void m68k_set_program_counter(uint32_t address) {
  m68k_cpu.pc_base = address;
  // Jumps and returns within the direct RAM range, the common case, need no bank operation:
  // the window is the whole RAM block.
  const uint32_t offset = address & kBankWindowMask;
  if (offset + kM68kMaxInstructionBytes <= DirectRamByteEnd) [[likely]]
    return fetch_from(RamBankBase + offset, RamBankBase, RamSize - kM68kMaxInstructionBytes + 1);
  map_program_counter_through_bank(address);
}

void m68k_remap_program_counter() { m68k_set_program_counter(m68k_get_program_counter()); }

uint32_t& m68k_active_stack_field() { return stack_field(m68k_cpu.s, m68k_cpu.m); }

int m68k_test_condition_checked(uint32_t) {
  InternalCheckFailed("Kelb: Bug! condition code out of range.\n");
}

void m68k_reset_machine() {
  m68k_hooks.reset_devices();
  m68k_set_program_counter(ReadLong(4));
  a7() = ReadLong(0);
  m68k_cpu.s = 1;
  m68k_cpu.m = 0;
  m68k_cpu.stopped = 0;
  m68k_cpu.t1 = 0;
  m68k_cpu.t0 = 0;
  m68k_flag_image.cznv = 0;
  // Recorded host work stays marked: the reset does not perform it.
  m68k_clear_special_flags(~m68k_sf_host_work);
  m68k_cpu.interrupt_mask = 7;
  m68k_cpu.dfc = 0;
  m68k_cpu.sfc = 0;
  m68k_cpu.vbr = 0;
  m68k_cpu.fpiar = 0;
  m68k_cpu.fpsr = 0;
  m68k_cpu.fpcr = 0;
}
