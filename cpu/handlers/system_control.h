// Handlers of subroutine, trap and system-control instructions: jumps and returns, traps, stack
// frames, machine control, the user stack pointer, MOVEC and the moves and logic on SR and CCR.
#pragma once

#include "cpu/handlers/operands.h"

// The JSR core: pushes the address behind the instruction and continues at the target.
M68K_INLINE void m68k_call_subroutine(uint32_t target) {
  const uint32_t return_address = m68k_get_program_counter();
  uint32_t& a7 = m68k_cpu.da_regs[15];
  a7 -= 4;
  WriteLong(a7, return_address);
  m68k_set_program_counter(target);
}

// The RTS core.
M68K_INLINE void m68k_pop_program_counter() {
  uint32_t& a7 = m68k_cpu.da_regs[15];
  m68k_set_program_counter(ReadLong(a7));
  a7 += 4;
}

// STOP's entry into the stopped state; the execution loop does the waiting.
M68K_INLINE void m68k_enter_stop_state(uint32_t value) {
  m68k_cpu.stopped = static_cast<uint8_t>(value);
  if (value != 0) m68k_set_special_flags(m68k_sf_stopped);
}

namespace m68k_system {

M68K_INLINE uint32_t& a7() { return m68k_cpu.da_regs[15]; }

M68K_INLINE uint32_t pop_word() {
  const uint32_t value = ReadWord(a7());
  a7() += 2;
  return value;
}

M68K_INLINE uint32_t pop_long() {
  const uint32_t value = ReadLong(a7());
  a7() += 4;
  return value;
}

// Replaces the whole SR, or only its low byte, through the packed image, so that the stack
// switch, the interrupt-check request and the trace request follow.
M68K_INLINE void replace_sr(uint32_t value) {
  m68k_cpu.sr = static_cast<uint16_t>(value);
  m68k_unpack_sr();
}

M68K_INLINE void replace_ccr(uint32_t value) {
  m68k_pack_sr();
  replace_sr((m68k_cpu.sr & 0xFF00u) | (value & 0xFF));
}

M68K_INLINE uint32_t packed_sr() {
  m68k_pack_sr();
  return m68k_cpu.sr;
}

// The forms with size byte act on the CCR and are open to user code; the word forms act on the
// whole SR and are privileged (their definitions say so).
template <M68kForm F>
constexpr bool kWholeSr = F.size == 1;

// What RTE does after the format word: the bytes of the frame still to skip, or one of the two
// special cases.
constexpr int kFrameThrowaway = -1;
constexpr int kFrameUnknown = -2;
constexpr int8_t kRteFrameRest[16] = {
    0,  kFrameThrowaway, 4,  kFrameUnknown, kFrameUnknown, kFrameUnknown, kFrameUnknown, kFrameUnknown,
    50, 12,              24, 84,            kFrameUnknown, kFrameUnknown, kFrameUnknown, kFrameUnknown,
};

}  // namespace m68k_system

// JMP: continues at the control address.
template <>
struct M68kFamily<MN_JMP> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_set_program_counter(m68k_ops::ea_address<F.src_mode, F.src_pos, 2>(opcode));
  }
};

// JSR: pushes the address behind its extension words and continues at the control address.
template <>
struct M68kFamily<MN_JSR> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_call_subroutine(m68k_ops::ea_address<F.src_mode, F.src_pos, 2>(opcode));
  }
};

template <>
struct M68kFamily<MN_RTS> {
  template <M68kForm F>
  static void run(uint32_t) {
    m68k_pop_program_counter();
  }
};

// RTD #d: the return address is popped, then the stack is released by d more bytes.
template <>
struct M68kFamily<MN_RTD> {
  template <M68kForm F>
  static void run(uint32_t) {
    using namespace m68k_system;
    const uint32_t target = pop_long();
    a7() += m68k_ops::sext16(m68k_fetch_word());
    m68k_set_program_counter(target);
  }
};

// RTR: the CCR from the low byte of the popped word, then the return address; the upper byte of
// SR stays.
template <>
struct M68kFamily<MN_RTR> {
  template <M68kForm F>
  static void run(uint32_t) {
    using namespace m68k_system;
    m68k_pack_sr();
    const uint32_t ccr = pop_word();
    const uint32_t target = pop_long();
    m68k_cpu.sr = static_cast<uint16_t>((m68k_cpu.sr & 0xFF00u) | (ccr & 0xFF));
    m68k_set_program_counter(target);
    m68k_unpack_sr();
  }
};

// RTE: the format word decides how much of the frame to skip. A throwaway frame only restores
// its SR, which selects the stack that holds the next frame; an unknown format stays on the
// stack and takes vector 14.
template <>
struct M68kFamily<MN_RTE> {
  template <M68kForm F>
  static void run(uint32_t) {
    using namespace m68k_system;
    for (;;) {
      const uint32_t sr = pop_word();
      const uint32_t target = pop_long();
      const int rest = kRteFrameRest[pop_word() >> 12];
      if (rest == kFrameThrowaway) {
        replace_sr(sr);
        continue;
      }
      if (rest == kFrameUnknown) {
        a7() -= 8;
        return m68k_take_exception(kVectorFormatError, 0);
      }
      a7() += static_cast<uint32_t>(rest);
      replace_sr(sr);
      m68k_set_program_counter(target);
      return;
    }
  }
};

template <>
struct M68kFamily<MN_TRAP> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_take_exception(kVectorTrapBase + m68k_ops::field_value<F.src_kind, F.src_pos>(opcode), 0);
  }
};

template <>
struct M68kFamily<MN_TRAPV> {
  template <M68kForm F>
  static void run(uint32_t) {
    if (m68k_flag_image.cznv & kFlagV) m68k_take_exception(kVectorTrapcc, m68k_ops::opcode_address());
  }
};

// LINK.W and LINK.L An,#d: An is pushed after A7 has been lowered, so LINK A7 pushes the lowered
// value.
template <>
struct M68kFamily<MN_LINK> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_system;
    uint32_t& frame = m68k_ops::A(m68k_ops::field3<F.src_pos>(opcode));
    a7() -= 4;
    WriteLong(a7(), frame);
    frame = a7();
    if constexpr (F.dst_mode == kModeExt16) a7() += m68k_ops::sext16(m68k_fetch_word());
    else a7() += m68k_fetch_long();
  }
};

// UNLK An: for A7 the popped long is the new A7, without the step behind it.
template <>
struct M68kFamily<MN_UNLK> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_system;
    uint32_t& frame = m68k_ops::A(m68k_ops::field3<F.src_pos>(opcode));
    a7() = frame;
    frame = pop_long();
  }
};

template <>
struct M68kFamily<MN_NOP> {
  template <M68kForm F>
  static void run(uint32_t) {}
};

// RESET resets the devices only; the processor's state and its fetch pointer stay.
template <>
struct M68kFamily<MN_RESET> {
  template <M68kForm F>
  static void run(uint32_t) {
    m68k_hooks.reset_devices();
  }
};

// STOP #imm: loads SR and leaves the PC behind the immediate; the loop waits.
template <>
struct M68kFamily<MN_STOP> {
  template <M68kForm F>
  static void run(uint32_t) {
    m68k_system::replace_sr(m68k_fetch_word());
    m68k_enter_stop_state(1);
  }
};

// BKPT runs no breakpoint cycle: the word takes the illegal-instruction path.
template <>
struct M68kFamily<MN_BKPT> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_illegal_opcode(opcode);
  }
};

template <>
struct M68kFamily<MN_MVR2USP> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_cpu.usp = m68k_ops::A(m68k_ops::field3<F.src_pos>(opcode));
  }
};

template <>
struct M68kFamily<MN_MVUSP2R> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_ops::A(m68k_ops::field3<F.src_pos>(opcode)) = m68k_cpu.usp;
  }
};

// MOVEC Rc,Rn and MOVEC Rn,Rc: the extension word names the general register (bits 15-12) and
// the control register (bits 11-0).
namespace m68k_system {

template <bool ToControl>
struct Movec {
  template <M68kForm F>
  static void run(uint32_t) {
    const uint32_t extension = m68k_fetch_word();
    uint32_t& general = m68k_cpu.da_regs[extension >> 12];
    if constexpr (ToControl) m68k_write_control_reg(extension & 0x0FFF, general);
    else m68k_read_control_reg(extension & 0x0FFF, general);
  }
};

}  // namespace m68k_system

template <>
struct M68kFamily<MN_MOVEC2> : m68k_system::Movec<false> {};
template <>
struct M68kFamily<MN_MOVE2C> : m68k_system::Movec<true> {};

// MOVE from SR (privileged) and MOVE from CCR (the SR's low byte with a high byte of 0): a word
// written to the destination, which is not read.
template <>
struct M68kFamily<MN_MVSR2> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_system;
    const auto destination = m68k_ops::locate_source<F, 1>(opcode);
    const uint32_t value = packed_sr();
    destination.store(kWholeSr<F> ? value : value & 0x00FF);
  }
};

// MOVE to SR (privileged) and MOVE to CCR: the source is a word in both; the CCR form takes only
// its low byte.
template <>
struct M68kFamily<MN_MV2SR> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_system;
    const uint32_t value = m68k_ops::read_source<F, 1>(opcode);
    if constexpr (kWholeSr<F>) replace_sr(value);
    else replace_ccr(value);
  }
};

// ORI, ANDI and EORI to CCR and to SR: the CCR forms change only the SR's low byte.
template <>
struct M68kFamily<MN_ORSR> {
  template <M68kForm F>
  static void run(uint32_t) {
    using namespace m68k_system;
    const uint32_t sr = packed_sr();
    const uint32_t immediate = m68k_fetch_word();
    replace_sr(sr | (kWholeSr<F> ? immediate : immediate & 0x00FF));
  }
};

template <>
struct M68kFamily<MN_ANDSR> {
  template <M68kForm F>
  static void run(uint32_t) {
    using namespace m68k_system;
    const uint32_t sr = packed_sr();
    const uint32_t immediate = m68k_fetch_word();
    replace_sr(sr & (kWholeSr<F> ? immediate : immediate | 0xFF00));
  }
};

template <>
struct M68kFamily<MN_EORSR> {
  template <M68kForm F>
  static void run(uint32_t) {
    using namespace m68k_system;
    const uint32_t sr = packed_sr();
    const uint32_t immediate = m68k_fetch_word();
    replace_sr(sr ^ (kWholeSr<F> ? immediate : immediate & 0x00FF));
  }
};
