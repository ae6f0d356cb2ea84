// Handlers of decimal arithmetic: ABCD, SBCD, NBCD, PACK and UNPK.
#pragma once

#include "cpu/handlers/operands.h"

namespace m68k_bcd {

using namespace m68k_ops;

// A decimal result byte with its carry or borrow (0 or 1).
struct DecimalResult {
  uint32_t byte;
  uint32_t carry;
};

// D + S + X digit by digit. Defined for every byte: digits above 9 are corrected like any
// other, and the carry looks only at bits 8-4 of the corrected sum.
M68K_INLINE DecimalResult decimal_add(uint32_t d, uint32_t s, uint32_t x) {
  uint32_t lo = (s & 0x0F) + (d & 0x0F) + x;
  const uint32_t hi = (s & 0xF0) + (d & 0xF0);
  lo += lo > 9 ? 6 : 0;
  uint32_t r = hi + lo;
  const uint32_t carry = (r & 0x1F0) > 0x90;
  r += carry ? 0x60 : 0;
  return {r & 0xFF, carry};
}

// D - S - X digit by digit, in 16-bit intermediates whose wrap-around marks a borrow; the borrow
// looks at the corrected tens, not at the combined result.
M68K_INLINE DecimalResult decimal_subtract(uint32_t d, uint32_t s, uint32_t x) {
  uint32_t lo = ((d & 0x0F) - (s & 0x0F) - x) & 0xFFFF;
  uint32_t hi = ((d & 0xF0) - (s & 0xF0)) & 0xFFFF;
  const uint32_t adjust = lo > 9;
  lo -= adjust ? 6 : 0;
  hi -= adjust ? 0x10 : 0;
  uint32_t r = hi + (lo & 0x0F);
  const uint32_t carry = (hi & 0x1F0) > 0x90;
  r -= carry ? 0x60 : 0;
  return {r & 0xFF, carry};
}

// C and X from the carry, Z only cleared, N from bit 7; V too when `with_v`.
M68K_INLINE void store_decimal_flags(DecimalResult result, uint32_t v, bool with_v) {
  const uint32_t defined = kFlagC | kFlagN | (with_v ? kFlagV : 0);
  const uint32_t kept = m68k_flag_image.cznv & (~defined & ~(result.byte != 0 ? kFlagZ : 0));
  set_cznv(kept | flag_c(result.carry) | flag_n(result.byte >> 7) | (with_v ? flag_v(v) : 0));
  set_x(result.carry);
}

// V of ABCD and SBCD: the operands' top bits differ and the result's differs from D's.
M68K_INLINE uint32_t decimal_overflow(uint32_t d, uint32_t s, uint32_t r) { return ((s ^ d) & (r ^ d)) >> 7 & 1; }

// ABCD and SBCD, Dy,Dx or -(Ay),-(Ax): the source is complete before the destination's address
// is taken, so -(A7),-(A7) steps twice.
template <bool Add, M68kForm F>
M68K_INLINE void decimal_combine(uint32_t opcode) {
  const uint32_t s = read_source<F>(opcode);
  const auto destination = locate_dest<F>(opcode);
  const uint32_t d = destination.load();
  const DecimalResult result = Add ? decimal_add(d, s, flag_x()) : decimal_subtract(d, s, flag_x());
  store_decimal_flags(result, decimal_overflow(d, s, result.byte), true);
  destination.store(result.byte);
}

// PACK's conversion: two digits in bits 11-8 and 3-0 of the adjusted word into one byte.
M68K_INLINE uint32_t packed(uint32_t word, uint32_t adjustment) {
  const uint32_t w = (word + adjustment) & 0xFFFF;
  return ((w >> 4) & 0xF0) | (w & 0x0F);
}

// UNPK's conversion: the two digits of a byte into bits 11-8 and 3-0, plus the adjustment.
M68K_INLINE uint32_t unpacked(uint32_t byte, uint32_t adjustment) {
  return ((((byte << 4) & 0x0F00) | (byte & 0x0F)) + adjustment) & 0xFFFF;
}

}  // namespace m68k_bcd

template <>
struct M68kFamily<MN_ABCD> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_bcd::decimal_combine<true, F>(opcode);
  }
};

template <>
struct M68kFamily<MN_SBCD> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_bcd::decimal_combine<false, F>(opcode);
  }
};

// NBCD: 0 - operand - X as a decimal subtraction; V stays.
template <>
struct M68kFamily<MN_NBCD> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_bcd;
    const auto operand = locate_source<F>(opcode);
    const DecimalResult result = decimal_subtract(0, operand.load(), flag_x());
    store_decimal_flags(result, 0, false);
    operand.store(result.byte);
  }
};

// PACK Dx,Dy,#adj and PACK -(Ax),-(Ay),#adj: the adjustment word follows the opcode; the memory
// form reads the low byte first, then the high byte below it. No flag changes.
template <>
struct M68kFamily<MN_PACK> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_bcd;
    const uint32_t adjustment = m68k_fetch_word();
    if constexpr (F.src_mode == kModeDreg) {
      write_dreg<0>(field3<F.dst_pos>(opcode), packed(D(field3<F.src_pos>(opcode)), adjustment));
    } else {
      const uint32_t low = read_operand<kModeApdi, F.src_pos, kKindRegister, 0>(opcode);
      const uint32_t high = read_operand<kModeApdi, F.src_pos, kKindRegister, 0>(opcode);
      locate<kModeApdi, F.dst_pos, 0>(opcode).store(packed(high << 8 | low, adjustment));
    }
  }
};

// UNPK Dx,Dy,#adj and UNPK -(Ax),-(Ay),#adj: the memory form writes the low byte first, then
// the high byte below it.
template <>
struct M68kFamily<MN_UNPK> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_bcd;
    const uint32_t adjustment = m68k_fetch_word();
    if constexpr (F.src_mode == kModeDreg) {
      write_dreg<1>(field3<F.dst_pos>(opcode), unpacked(D(field3<F.src_pos>(opcode)) & 0xFF, adjustment));
    } else {
      const uint32_t word = unpacked(read_operand<kModeApdi, F.src_pos, kKindRegister, 0>(opcode), adjustment);
      locate<kModeApdi, F.dst_pos, 0>(opcode).store(word & 0xFF);
      locate<kModeApdi, F.dst_pos, 0>(opcode).store(word >> 8);
    }
  }
};
