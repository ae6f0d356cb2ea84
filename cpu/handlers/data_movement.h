// Handlers of MOVE, MOVEA, MOVEQ, LEA, PEA, EXG, SWAP, EXT, CLR and TST.
#pragma once

#include "cpu/handlers/operands.h"

// MOVE.B, MOVE.W, MOVE.L and MOVEQ (MOVE.L #i,Dr): the source is read completely before the
// destination's address is taken; the destination is never read.
template <>
struct M68kFamily<MN_MOVE> {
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
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    const uint32_t value = sext<F.size>(read_source<F>(opcode));
    m68k_ops::A(field3<F.dst_pos>(opcode)) = value;
  }
};

// LEA: An := the effective address; the operand itself is not read. No flag changes.
template <>
struct M68kFamily<MN_LEA> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    static_assert(F.dst_mode == kModeAreg);
    const uint32_t address = ea_address<F.src_mode, F.src_pos, 2>(opcode);
    m68k_ops::A(field3<F.dst_pos>(opcode)) = address;
  }
};

// PEA: the address is formed first, so (d16,A7) uses A7 from before the push.
template <>
struct M68kFamily<MN_PEA> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    const uint32_t address = ea_address<F.src_mode, F.src_pos, 2>(opcode);
    const uint32_t stack = m68k_ops::A(7) - 4;
    m68k_ops::A(7) = stack;
    WriteLong(stack, address);
  }
};

// EXG Dx,Dy / Ax,Ay / Dx,Ay: the first register in bits 11-9, the second in bits 2-0.
template <>
struct M68kFamily<MN_EXG> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    static_assert(F.src_mode == kModeDreg || F.src_mode == kModeAreg);
    static_assert(F.dst_mode == kModeDreg || F.dst_mode == kModeAreg);
    constexpr uint32_t first_bank = F.src_mode == kModeAreg ? 8 : 0;
    constexpr uint32_t second_bank = F.dst_mode == kModeAreg ? 8 : 0;
    uint32_t& first = m68k_cpu.da_regs[first_bank + field3<F.src_pos>(opcode)];
    uint32_t& second = m68k_cpu.da_regs[second_bank + field3<F.dst_pos>(opcode)];
    const uint32_t kept = first;
    first = second;
    second = kept;
  }
};

// SWAP: the two halves of Dn change places; N and Z from the 32-bit result.
template <>
struct M68kFamily<MN_SWAP> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    static_assert(F.src_mode == kModeDreg);
    uint32_t& reg = D(field3<F.src_pos>(opcode));
    const uint32_t result = (reg << 16) | (reg >> 16);
    reg = result;
    set_cznv(nz_flags<2>(result));
  }
};

// EXT.W (byte to word, bits 31-16 kept), EXT.L (word to long) and EXTB.L (byte to long), told
// apart by the size of the form: its definitions are EXT.W, EXT.L and EXT.B.
template <>
struct M68kFamily<MN_EXT> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    static_assert(F.src_mode == kModeDreg && !F.has_dst);
    uint32_t& reg = D(field3<F.src_pos>(opcode));
    if constexpr (F.size == 1) {
      const uint32_t result = sext8(reg) & 0xFFFF;
      reg = (reg & 0xFFFF0000) | result;
      set_cznv(nz_flags<1>(result));
    } else {
      const uint32_t result = F.size == 2 ? sext16(reg) : sext8(reg);
      reg = result;
      set_cznv(nz_flags<2>(result));
    }
  }
};

// CLR: a memory operand is written without being read: address (with its (An)+ step), flags,
// then the write of 0.
template <>
struct M68kFamily<MN_CLR> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    const auto destination = locate_source<F>(opcode);
    set_cznv(kFlagZ);
    destination.store(0);
  }
};

// TST: N and Z from the operand, V and C cleared; nothing is written.
template <>
struct M68kFamily<MN_TST> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    set_cznv(nz_flags<F.size>(read_source<F>(opcode)));
  }
};
