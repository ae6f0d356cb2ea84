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

}  // namespace m68k_ops

// Bcc.B, Bcc.W and Bcc.L (condition T is BRA): a taken branch moves only the fetch pointer,
// to the opcode's address + 2 + the displacement.
template <>
struct M68kFamily<MN_Bcc> {
  static constexpr bool implemented = true;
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
