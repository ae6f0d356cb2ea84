// Handlers of MOVE, MOVEA, MOVEQ, LEA, PEA, EXG, SWAP, EXT, CLR and TST.
#pragma once

#include "cpu/handlers/operands.h"

// MOVE.B, MOVE.W, MOVE.L and MOVEQ (MOVE.L #i,Dr): the source is read completely before the
// destination's address is taken; the destination is never read.
template <>
struct M68kFamily<MN_MOVE> {
  static constexpr bool implemented = true;
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    const uint32_t value = read_source<F>(opcode);
    const auto destination = locate_dest<F>(opcode);
    set_cznv(nz_flags<F.size>(value));
    destination.store(value);
  }
};

// MOVEA.W and MOVEA.L: a word is sign-extended; no flag changes.
template <>
struct M68kFamily<MN_MOVEA> {
  static constexpr bool implemented = true;
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    const uint32_t value = sext<F.size>(read_source<F>(opcode));
    m68k_ops::A(field3<F.dst_pos>(opcode)) = value;
  }
};
