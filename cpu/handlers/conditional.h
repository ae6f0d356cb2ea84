// Handlers of Bcc, BSR, DBcc, Scc and TRAPcc.
#pragma once

#include "cpu/handlers/operands.h"

namespace m68k_ops {

// The displacement of a relative branch: the opcode's low byte, or the extension word or long
// that follows the opcode. Read whatever the condition.
template <M68kForm F>
M68K_INLINE int32_t branch_displacement(uint32_t opcode) {
  if constexpr (F.src_mode == kModeField) return static_cast<int8_t>(opcode & 0xFF);
  else if constexpr (F.src_mode == kModeExt16) return static_cast<int16_t>(m68k_fetch_word());
  else return static_cast<int32_t>(m68k_fetch_long());
}

// The bytes of extension words that a branch form reads after its opcode.
template <M68kForm F>
constexpr int32_t kBranchExtensionBytes = F.src_mode == kModeField ? 0 : F.src_mode == kModeExt16 ? 2 : 4;

}  // namespace m68k_ops

// The BSR core: pushes the address behind the instruction and moves the fetch pointer by delta.
M68K_INLINE void m68k_branch_to_subroutine(int32_t delta) {
  const uint32_t return_address = m68k_get_program_counter();
  uint32_t& a7 = m68k_cpu.da_regs[15];
  a7 -= 4;
  WriteLong(a7, return_address);
  m68k_move_fetch_pointer(delta);
}

// Bcc.B, Bcc.W and Bcc.L (condition T is BRA): a taken branch moves only the fetch pointer,
// to the opcode's address + 2 + the displacement.
template <>
struct M68kFamily<MN_Bcc> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    const uintptr_t base = m68k_fetch_address();
    const int32_t displacement = m68k_ops::branch_displacement<F>(opcode);
    if (m68k_cc_holds(F.condition, m68k_flag_image.cznv)) {
      const int32_t moved = static_cast<int32_t>(m68k_fetch_address() - base);
      m68k_move_fetch_pointer(displacement - moved);
    }
  }
};

// BSR.B, BSR.W and BSR.L: the target is the opcode's address + 2 + the displacement.
template <>
struct M68kFamily<MN_BSR> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    const int32_t displacement = m68k_ops::branch_displacement<F>(opcode);
    m68k_branch_to_subroutine(displacement - m68k_ops::kBranchExtensionBytes<F>);
  }
};

// DBcc Dn,#d: with the condition false the counter's low word is lowered, and the branch is
// taken unless it went from 0 to 0xFFFF.
template <>
struct M68kFamily<MN_DBcc> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    const int32_t displacement = static_cast<int16_t>(m68k_fetch_word());
    if (m68k_cc_holds(F.condition, m68k_flag_image.cznv)) return;
    uint32_t& counter = m68k_ops::D(m68k_ops::field3<F.src_pos>(opcode));
    const uint32_t count = counter & 0xFFFF;
    counter = (counter & 0xFFFF0000u) | ((count - 1) & 0xFFFF);
    if (count != 0) m68k_move_fetch_pointer(displacement - 2);
  }
};

// Scc: 0xFF when the condition holds, else 0; the destination is written, never read.
template <>
struct M68kFamily<MN_Scc> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    const auto destination = m68k_ops::locate_source<F, 0>(opcode);
    destination.store(0u - m68k_cc_holds(F.condition, m68k_flag_image.cznv));
  }
};

// TRAPcc, TRAPcc.W #d and TRAPcc.L #d: the operand is skipped; a true condition takes vector 7
// with the TRAPcc's own address in the frame.
template <>
struct M68kFamily<MN_TRAPcc> {
  template <M68kForm F>
  static void run(uint32_t) {
    const uint32_t instruction = m68k_ops::opcode_address();
    if constexpr (F.src_mode == kModeExt16) m68k_fetch_word();
    else if constexpr (F.src_mode == kModeExt32) m68k_fetch_long();
    if (m68k_cc_holds(F.condition, m68k_flag_image.cznv)) m68k_take_exception(kVectorTrapcc, instruction);
  }
};
