// Exception and interrupt entry with the 68020 stack frames.
#include "cpu/m68k.h"

namespace {

uint32_t& a7() { return m68k_cpu.da_regs[15]; }

void push_word(uint32_t value) {
  a7() -= 2;
  WriteWord(a7(), value);
}

void push_long(uint32_t value) {
  a7() -= 4;
  WriteLong(a7(), value);
}

bool has_instruction_address(uint32_t vector) {
  return vector == kVectorDivideByZero || vector == kVectorChk || vector == kVectorTrapcc || vector == kVectorTrace;
}

}  // namespace

void m68k_take_exception(uint32_t vector, uint32_t instruction_address) {
  m68k_pack_sr();
  uint32_t sr = m68k_cpu.sr;
  const uint32_t return_pc = m68k_get_program_counter();
  if (!m68k_cpu.s) {
    m68k_cpu.usp = a7();
#if KELB_CPU_68020
    a7() = m68k_cpu.m ? m68k_cpu.msp : m68k_cpu.isp;
#else
    a7() = m68k_cpu.isp;
#endif
    m68k_cpu.s = 1;
  }
  const uint32_t offset = m68k_vector_offset(vector);
  if (vector == kVectorBusError || vector == kVectorAddressError) {
    for (int i = 0; i < 12; ++i) push_word(0);
    push_word(0xA000 + offset);
#if KELB_CPU_68020
  } else if (vector >= kVectorAutovectorBase && vector <= kVectorLevel7Autovector && m68k_cpu.m) {
    // An interrupt taken on the master stack: the frame stays there, and a throwaway frame on
    // the interrupt stack carries the handler. Only this case leaves the master stack.
    push_word(offset);
    push_long(return_pc);
    push_word(sr);
    sr |= 0x2000;
    m68k_cpu.msp = a7();
    a7() = m68k_cpu.isp;
    m68k_cpu.m = 0;
    push_word(0x1000 + offset);
#endif
  } else if (has_instruction_address(vector)) {
    push_long(instruction_address);
    push_word(0x2000 + offset);
  } else {
    push_word(offset);
  }
  push_long(return_pc);
  push_word(sr);

  m68k_set_program_counter(ReadLong(m68k_cpu.vbr + offset));
  m68k_cpu.t0 = 0;
  m68k_cpu.t1 = 0;
  m68k_cpu.stopped = 0;
  m68k_clear_special_flags(m68k_sf_trace | m68k_sf_trace_due | m68k_sf_stopped);
}

void m68k_acknowledge_interrupt() { m68k_take_exception(kVectorAutovectorBase + m68k_cpu.interrupt_mask, 0); }
