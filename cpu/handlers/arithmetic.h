// Handlers of add, subtract, compare and negate.
#pragma once

#include <type_traits>

#include "cpu/handlers/operands.h"

namespace m68k_arith {

using namespace m68k_ops;

// The host integers of an operand of size Z, for the plain forms: the compiler's checked
// arithmetic yields the carry or borrow (unsigned) and the overflow (signed) of one operation.
template <int Z>
using Unsigned = std::conditional_t<Z == 0, uint8_t, std::conditional_t<Z == 1, uint16_t, uint32_t>>;
template <int Z>
using Signed = std::make_signed_t<Unsigned<Z>>;

// An integer wide enough that D + S + X or D - S - X at size Z keeps its carry or borrow in bit
// `bits`: a borrow wraps the wide value, which sets that bit and every bit above it.
template <int Z>
using Wide = std::conditional_t<Z == 2, uint64_t, uint32_t>;

template <int Z>
M68K_INLINE uint32_t top_bit(uint32_t v) {
  return (v >> (SizeOf<Z>::bits - 1)) & 1;
}

// A result at size Z with its C, Z, N and V.
struct Outcome {
  uint32_t value;
  uint32_t cznv;
};

enum class Op { kAdd, kSub };

// D + S or D - S.
template <Op O, int Z>
M68K_INLINE Outcome plain_computed(uint32_t d, uint32_t s) {
  Unsigned<Z> r;
  Signed<Z> ignored;
  bool carry, overflow;
  if constexpr (O == Op::kAdd) {
    carry = __builtin_add_overflow(Unsigned<Z>(d), Unsigned<Z>(s), &r);
    overflow = __builtin_add_overflow(Signed<Z>(d), Signed<Z>(s), &ignored);
  } else {
    carry = __builtin_sub_overflow(Unsigned<Z>(d), Unsigned<Z>(s), &r);
    overflow = __builtin_sub_overflow(Signed<Z>(d), Signed<Z>(s), &ignored);
  }
  return {r, flag_c(carry) | nz_flags_computed<Z>(r) | flag_v(overflow)};
}

#if M68K_HOST_FLAGS
// The host's ADD or SUB at size Z leaves the carry or borrow in CF, as C wants it. LAHF puts
// SF ZF - AF - PF - CF into AH; OF, shifted to bit 3 of AL, and a swap of the two bytes then
// leave C, Z and N at bits 0, 6 and 7 and V at bit 11, where the image keeps them.
#define M68K_FLAGS_INTO_AX "\n\tlahf\n\tseto %%al\n\tshlb $3, %%al\n\trolw $8, %%ax"
template <Op O, int Z>
M68K_INLINE Outcome plain_host(uint32_t d, uint32_t s) {
  uint32_t r = d;
  uint32_t ax;
  if constexpr (O == Op::kAdd) {
    if constexpr (Z == 0) asm("addb %b2, %b0" M68K_FLAGS_INTO_AX : "+q"(r), "=&a"(ax) : "q"(s) : "cc");
    else if constexpr (Z == 1) asm("addw %w2, %w0" M68K_FLAGS_INTO_AX : "+r"(r), "=&a"(ax) : "r"(s) : "cc");
    else asm("addl %2, %0" M68K_FLAGS_INTO_AX : "+r"(r), "=&a"(ax) : "r"(s) : "cc");
  } else {
    if constexpr (Z == 0) asm("subb %b2, %b0" M68K_FLAGS_INTO_AX : "+q"(r), "=&a"(ax) : "q"(s) : "cc");
    else if constexpr (Z == 1) asm("subw %w2, %w0" M68K_FLAGS_INTO_AX : "+r"(r), "=&a"(ax) : "r"(s) : "cc");
    else asm("subl %2, %0" M68K_FLAGS_INTO_AX : "+r"(r), "=&a"(ax) : "r"(s) : "cc");
  }
  return {r & kMask<Z>, ax & (kFlagN | kFlagZ | kFlagV | kFlagC)};
}
#endif

template <Op O, int Z>
M68K_INLINE Outcome plain(uint32_t d, uint32_t s) {
#if M68K_HOST_FLAGS
  return plain_host<O, Z>(d, s);
#else
  return plain_computed<O, Z>(d, s);
#endif
}

// D + S + X or D - S - X. Overflow of a sum: both operands have one sign and the result the
// other; of a difference: the operands differ in sign and the result's sign is not D's. Z is
// only cleared, so that a multi-precision chain reports Z for all its parts.
template <Op O, int Z>
M68K_INLINE Outcome extended(uint32_t d, uint32_t s) {
  const Wide<Z> x = flag_x();
  Wide<Z> wide;
  uint32_t sign_change;
  if constexpr (O == Op::kAdd) {
    wide = Wide<Z>{d} + Wide<Z>{s} + x;
    sign_change = (s ^ static_cast<uint32_t>(wide)) & (d ^ static_cast<uint32_t>(wide));
  } else {
    wide = Wide<Z>{d} - Wide<Z>{s} - x;
    sign_change = (s ^ d) & (static_cast<uint32_t>(wide) ^ d);
  }
  const uint32_t r = static_cast<uint32_t>(wide) & kMask<Z>;
  const uint32_t carry = static_cast<uint32_t>(wide >> SizeOf<Z>::bits) & 1;
  const uint32_t cznv = flag_c(carry) | nz_flags<Z>(r) | flag_v(top_bit<Z>(sign_change));
  return {r, cznv & (m68k_flag_image.cznv | ~kFlagZ)};
}

// The result of D + S (+ X) or D - S (- X) at size Z; stores C, Z, N, V and X.
template <Op O, bool Extended, int Z>
M68K_INLINE uint32_t arithmetic(uint32_t d, uint32_t s) {
  const Outcome outcome = Extended ? extended<O, Z>(d, s) : plain<O, Z>(d, s);
  set_cznv(outcome.cznv);
  set_x(outcome.cznv & kFlagC);
  return outcome.value;
}

// Read-modify-write of the destination with the source: ADD, ADDI, ADDQ, SUB, SUBI, SUBQ,
// ADDX and SUBX, to a data register or memory. The source is complete before the destination's
// address is taken, so operands naming one register see each other's steps.
template <Op O, bool Extended, M68kForm F>
M68K_INLINE void combine_into_destination(uint32_t opcode) {
  const uint32_t s = read_source<F>(opcode);
  const auto destination = locate_dest<F>(opcode);
  const uint32_t d = destination.load();
  destination.store(arithmetic<O, Extended, F.size>(d, s));
}

// ADDA, SUBA and ADDQ/SUBQ to An: on all 32 bits of An, a word source sign-extended, no flags.
// The quick forms ignore their size.
template <Op O, M68kForm F>
M68K_INLINE void combine_into_address_register(uint32_t opcode) {
  const uint32_t s = sext<F.size>(read_source<F>(opcode));
  uint32_t& an = A(field3<F.dst_pos>(opcode));
  if constexpr (O == Op::kAdd) an += s;
  else an -= s;
}

// NEG and NEGX: 0 - D (- X), read-modify-write of the one operand.
template <bool Extended, M68kForm F>
M68K_INLINE void negate(uint32_t opcode) {
  const auto operand = locate_source<F>(opcode);
  const uint32_t d = operand.load();
  operand.store(arithmetic<Op::kSub, Extended, F.size>(0, d));
}

// C, Z, N and V of D - S; X is left alone.
template <int Z>
M68K_INLINE void compare(uint32_t d, uint32_t s) {
  set_cznv(plain<Op::kSub, Z>(d, s).cznv);
}

}  // namespace m68k_arith

template <>
struct M68kFamily<MN_ADD> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_arith::combine_into_destination<m68k_arith::Op::kAdd, false, F>(opcode);
  }
};

template <>
struct M68kFamily<MN_SUB> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_arith::combine_into_destination<m68k_arith::Op::kSub, false, F>(opcode);
  }
};

template <>
struct M68kFamily<MN_ADDX> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_arith::combine_into_destination<m68k_arith::Op::kAdd, true, F>(opcode);
  }
};

template <>
struct M68kFamily<MN_SUBX> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_arith::combine_into_destination<m68k_arith::Op::kSub, true, F>(opcode);
  }
};

template <>
struct M68kFamily<MN_ADDA> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_arith::combine_into_address_register<m68k_arith::Op::kAdd, F>(opcode);
  }
};

template <>
struct M68kFamily<MN_SUBA> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_arith::combine_into_address_register<m68k_arith::Op::kSub, F>(opcode);
  }
};

// CMP ea,Dn, CMPI #imm,ea (the effective address in the second operand, PC-relative modes
// included) and CMPM (Ay)+,(Ax)+: the flags of the second operand minus the first.
template <>
struct M68kFamily<MN_CMP> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    const uint32_t s = read_source<F>(opcode);
    const uint32_t d = read_operand<F.dst_mode, F.dst_pos, kKindRegister, F.size>(opcode);
    m68k_arith::compare<F.size>(d, s);
  }
};

template <>
struct M68kFamily<MN_CMPM> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    M68kFamily<MN_CMP>::run<F>(opcode);
  }
};

// CMPA.W compares the sign-extended word with all 32 bits of An.
template <>
struct M68kFamily<MN_CMPA> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    const uint32_t s = sext<F.size>(read_source<F>(opcode));
    m68k_arith::compare<2>(A(field3<F.dst_pos>(opcode)), s);
  }
};

template <>
struct M68kFamily<MN_NEG> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_arith::negate<false, F>(opcode);
  }
};

template <>
struct M68kFamily<MN_NEGX> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_arith::negate<true, F>(opcode);
  }
};
