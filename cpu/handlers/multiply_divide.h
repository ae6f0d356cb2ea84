// Handlers of multiply and divide.
#pragma once

#include "cpu/handlers/operands.h"

namespace m68k_muldiv {

using namespace m68k_ops;

// A quotient that does not fit: N and V set, C clear, Z and the registers as they were.
M68K_INLINE void report_division_overflow() {
  set_cznv(kFlagN | kFlagV | (m68k_flag_image.cznv & kFlagZ));
}

// The word division's result: the remainder in the high word, the quotient in the low word.
M68K_INLINE void store_word_quotient(uint32_t n, uint32_t quotient, uint32_t remainder) {
  set_cznv(nz_flags<1>(quotient));
  D(n) = remainder << 16 | (quotient & 0xFFFF);
}

// DIVU.W: a 32-bit dividend by a 16-bit divisor, both unsigned.
M68K_INLINE void divide_unsigned_word(uint32_t n, uint32_t divisor) {
  const uint32_t dividend = D(n);
  const uint32_t quotient = dividend / divisor;
  if (quotient > 0xFFFF) [[unlikely]] return report_division_overflow();
  store_word_quotient(n, quotient, dividend % divisor);
}

// DIVS.W on the magnitudes, so that no host division can overflow (0x80000000 by -1 included):
// the quotient is truncated toward zero and the remainder has the dividend's sign.
M68K_INLINE void divide_signed_word(uint32_t n, uint32_t divisor_word) {
  const uint32_t dividend = D(n);
  const uint32_t divisor = sext16(divisor_word);
  const bool dividend_negative = dividend >> 31;
  const bool quotient_negative = dividend_negative != static_cast<bool>(divisor >> 31);
  const uint32_t dividend_magnitude = dividend_negative ? 0u - dividend : dividend;
  const uint32_t divisor_magnitude = divisor >> 31 ? 0u - divisor : divisor;
  const uint32_t quotient_magnitude = dividend_magnitude / divisor_magnitude;
  const uint32_t limit = quotient_negative ? 0x8000u : 0x7FFFu;
  if (quotient_magnitude > limit) [[unlikely]] return report_division_overflow();
  const uint32_t remainder_magnitude = dividend_magnitude % divisor_magnitude;
  store_word_quotient(n, quotient_negative ? 0u - quotient_magnitude : quotient_magnitude,
                      dividend_negative ? 0u - remainder_magnitude : remainder_magnitude);
}

}  // namespace m68k_muldiv

// MULU.W: the unsigned 32-bit product of two words (at most 0xFFFE0001); the high word of Dn
// takes no part.
template <>
struct M68kFamily<MN_MULU> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    const uint32_t s = read_source<F>(opcode);
    const uint32_t n = field3<F.dst_pos>(opcode);
    const uint32_t product = s * (D(n) & 0xFFFF);
    set_cznv(nz_flags<2>(product));
    D(n) = product;
  }
};

// MULS.W: both words sign-extended; the product always fits in 32 bits.
template <>
struct M68kFamily<MN_MULS> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    const int32_t s = static_cast<int16_t>(read_source<F>(opcode));
    const uint32_t n = field3<F.dst_pos>(opcode);
    const uint32_t product = static_cast<uint32_t>(s * static_cast<int16_t>(D(n)));
    set_cznv(nz_flags<2>(product));
    D(n) = product;
  }
};

// DIVU.W and DIVS.W: a zero divisor enters vector 5 after the operand's side effects, with the
// opcode's address in the frame and no register or flag changed.
namespace m68k_muldiv {

template <bool Signed>
struct WordDivision {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    const uint32_t instruction_address = opcode_address();
    const uint32_t divisor = read_source<F>(opcode);
    if (divisor == 0) [[unlikely]] return m68k_take_exception(kVectorDivideByZero, instruction_address);
    if constexpr (Signed) divide_signed_word(field3<F.dst_pos>(opcode), divisor);
    else divide_unsigned_word(field3<F.dst_pos>(opcode), divisor);
  }
};

}  // namespace m68k_muldiv

template <>
struct M68kFamily<MN_DIVU> : m68k_muldiv::WordDivision<false> {};
template <>
struct M68kFamily<MN_DIVS> : m68k_muldiv::WordDivision<true> {};

// MULU.L and MULS.L: the extension word comes first (the first operand), then the effective
// address's own words; the core does the arithmetic.
template <>
struct M68kFamily<MN_MULL> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    const uint32_t extension = read_source<F>(opcode);
    const uint32_t source = read_operand<F.dst_mode, F.dst_pos, kKindRegister, 2>(opcode);
    m68k_multiply_long(opcode, source, extension);
  }
};

// DIVU.L, DIVS.L and their 64-bit and remainder forms; the core takes vector 5 for a zero
// divisor from the PC read here on entry.
template <>
struct M68kFamily<MN_DIVL> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    const uint32_t pc = m68k_get_program_counter();
    const uint32_t extension = read_source<F>(opcode);
    const uint32_t divisor = read_operand<F.dst_mode, F.dst_pos, kKindRegister, 2>(opcode);
    m68k_divide_long(opcode, divisor, extension, pc);
  }
};
