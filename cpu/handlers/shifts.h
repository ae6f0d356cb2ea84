// Handlers of ASL, ASR, LSL, LSR, ROL, ROR, ROXL and ROXR on a data register (count 0 to 63)
// and their word memory forms (count 1).
//
// Every count is computed in constant time: the shifts work on 64-bit values, so that no host
// shift reaches the width of its operand, and the rotations reduce the count only where the
// result and every flag stay those of c single steps.
#pragma once

#include <bit>

#include "cpu/handlers/operands.h"

namespace m68k_ops {

enum class ShiftKind { kArithmetic, kLogical, kRotateExtend, kRotate };

struct ShiftOutcome {
  uint32_t result;  // n bits
  uint32_t carry;   // C, 0 or 1
  uint32_t overflow;
  uint32_t extend;  // X after the instruction
};

template <int Z>
using SizeWord = std::conditional_t<Z == 0, uint8_t, std::conditional_t<Z == 1, uint16_t, uint32_t>>;

// X is replaced by C after a non-zero count and kept after a zero count.
M68K_INLINE uint32_t extend_after(uint32_t count, uint32_t carry, uint32_t old_x) {
  const uint32_t keep = count == 0;
  return carry ^ ((carry ^ old_x) & keep);
}

// Bit n of O << c is the last bit shifted out (bit n-c of O, 0 once c > n or for c = 0).
template <int Z>
M68K_INLINE ShiftOutcome shift_left(uint32_t operand, uint32_t count, uint32_t old_x) {
  constexpr uint32_t n = SizeOf<Z>::bits;
  const uint64_t wide = static_cast<uint64_t>(operand) << count;
  const uint32_t carry = static_cast<uint32_t>(wide >> n) & 1;
  return {static_cast<uint32_t>(wide) & kMask<Z>, carry, 0, extend_after(count, carry, old_x)};
}

// V of ASL: the bits that pass through the sign position (bits n-1 down to n-1-c, and the zeros
// that follow once c >= n) are not all equal.
template <int Z>
M68K_INLINE uint32_t arithmetic_left_overflow(uint32_t operand, uint32_t count) {
  constexpr uint32_t n = SizeOf<Z>::bits;
  const uint32_t window_bits = (count < n ? count : n - 1) + 1;  // 1 to n
  const uint32_t window = static_cast<uint32_t>(kMask<Z> & ~(uint64_t{kMask<Z>} >> window_bits));
  const uint32_t seen = operand & window;
  const uint32_t all_ones = (seen == window) & (count < n);
  return (seen != 0) & !all_ones;
}

// The operand sits one bit up in a 64-bit word, so that bit 0 after the shift by c is bit c-1
// of O, the last bit shifted out (0 for c = 0).
template <int Z>
M68K_INLINE ShiftOutcome shift_right_logical(uint32_t operand, uint32_t count, uint32_t old_x) {
  const uint64_t wide = (static_cast<uint64_t>(operand) << 1) >> count;
  const uint32_t carry = static_cast<uint32_t>(wide) & 1;
  return {static_cast<uint32_t>(wide >> 1) & kMask<Z>, carry, 0, extend_after(count, carry, old_x)};
}

// As the logical right shift, on the sign-extended operand: past the width only copies of the
// sign bit come out.
template <int Z>
M68K_INLINE ShiftOutcome shift_right_arithmetic(uint32_t operand, uint32_t count, uint32_t old_x) {
  const int64_t extended = static_cast<int32_t>(sext<Z>(operand));
  const int64_t wide = static_cast<int64_t>(static_cast<uint64_t>(extended) << 1) >> count;
  const uint32_t carry = static_cast<uint32_t>(wide) & 1;
  return {static_cast<uint32_t>(wide >> 1) & kMask<Z>, carry, 0, extend_after(count, carry, old_x)};
}

// Rotating by a multiple of n gives O back, so the count is taken modulo n; C is the bit that
// left last, which is bit 0 (left) or bit n-1 (right) of the result, and 0 for count 0.
template <int Z, bool Left>
M68K_INLINE ShiftOutcome rotate(uint32_t operand, uint32_t count, uint32_t old_x) {
  constexpr uint32_t n = SizeOf<Z>::bits;
  const int steps = static_cast<int>(count & (n - 1));
  const auto word = static_cast<SizeWord<Z>>(operand);
  const uint32_t result = Left ? std::rotl(word, steps) : std::rotr(word, steps);
  const uint32_t last = Left ? result & 1 : result >> (n - 1);
  return {result, last & (count != 0), 0, old_x};
}

// X and O form one word of n+1 bits with X on top; rotating it by a multiple of n+1 gives it
// back, so the count is taken modulo n+1. C is the new X, also for count 0.
template <int Z, bool Left>
M68K_INLINE ShiftOutcome rotate_through_extend(uint32_t operand, uint32_t count, uint32_t old_x) {
  constexpr uint32_t n = SizeOf<Z>::bits;
  constexpr uint64_t word_mask = (uint64_t{1} << (n + 1)) - 1;
  const uint32_t steps = count % (n + 1);  // 0 to n
  const uint64_t word = (uint64_t{old_x} << n) | operand;
  const uint64_t rotated = Left ? (word << steps) | (word >> (n + 1 - steps))
                                : (word >> steps) | (word << (n + 1 - steps));
  const uint32_t extend = static_cast<uint32_t>(rotated >> n) & 1;
  return {static_cast<uint32_t>(rotated & word_mask) & kMask<Z>, extend, 0, extend};
}

template <ShiftKind Kind, bool Left, int Z>
M68K_INLINE ShiftOutcome shift_operand(uint32_t operand, uint32_t count, uint32_t old_x) {
  if constexpr (Kind == ShiftKind::kRotate) {
    return rotate<Z, Left>(operand, count, old_x);
  } else if constexpr (Kind == ShiftKind::kRotateExtend) {
    return rotate_through_extend<Z, Left>(operand, count, old_x);
  } else if constexpr (Left) {
    ShiftOutcome outcome = shift_left<Z>(operand, count, old_x);
    if constexpr (Kind == ShiftKind::kArithmetic) outcome.overflow = arithmetic_left_overflow<Z>(operand, count);
    return outcome;
  } else if constexpr (Kind == ShiftKind::kArithmetic) {
    return shift_right_arithmetic<Z>(operand, count, old_x);
  } else {
    return shift_right_logical<Z>(operand, count, old_x);
  }
}

template <int Z>
M68K_INLINE void store_shift_flags(const ShiftOutcome& outcome) {
  set_cznv(nz_flags<Z>(outcome.result) | flag_c(outcome.carry) | flag_v(outcome.overflow));
  set_x(outcome.extend);
}

// The count of a register form: the quick field (0 standing for 8), or the count register's low
// six bits.
template <M68kForm F>
M68K_INLINE uint32_t shift_count(uint32_t opcode) {
  if constexpr (F.src_mode == kModeField) return field_value<F.src_kind, F.src_pos>(opcode);
  else return D(field3<F.src_pos>(opcode)) & 63;
}

// Register forms: the count first (so a count register that is also the shifted register
// counts with its old value), then the low n bits of Dy are replaced.
template <ShiftKind Kind, bool Left>
struct RegisterShiftHandlers {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    const uint32_t count = shift_count<F>(opcode);
    const uint32_t y = field3<F.dst_pos>(opcode);
    const auto outcome = shift_operand<Kind, Left, F.size>(D(y) & kMask<F.size>, count, flag_x());
    store_shift_flags<F.size>(outcome);
    write_dreg<F.size>(y, outcome.result);
  }
};

// Memory forms: one word at the operand's address, shifted by one; the flags are stored before
// the word is written back where it was read.
template <ShiftKind Kind, bool Left>
struct MemoryShiftHandlers {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    const auto operand = locate_source<F, 1>(opcode);
    const auto outcome = shift_operand<Kind, Left, 1>(operand.load(), 1, flag_x());
    store_shift_flags<1>(outcome);
    operand.store(outcome.result);
  }
};

}  // namespace m68k_ops

template <>
struct M68kFamily<MN_ASL> : m68k_ops::RegisterShiftHandlers<m68k_ops::ShiftKind::kArithmetic, true> {};
template <>
struct M68kFamily<MN_ASR> : m68k_ops::RegisterShiftHandlers<m68k_ops::ShiftKind::kArithmetic, false> {};
template <>
struct M68kFamily<MN_LSL> : m68k_ops::RegisterShiftHandlers<m68k_ops::ShiftKind::kLogical, true> {};
template <>
struct M68kFamily<MN_LSR> : m68k_ops::RegisterShiftHandlers<m68k_ops::ShiftKind::kLogical, false> {};
template <>
struct M68kFamily<MN_ROXL> : m68k_ops::RegisterShiftHandlers<m68k_ops::ShiftKind::kRotateExtend, true> {};
template <>
struct M68kFamily<MN_ROXR> : m68k_ops::RegisterShiftHandlers<m68k_ops::ShiftKind::kRotateExtend, false> {};
template <>
struct M68kFamily<MN_ROL> : m68k_ops::RegisterShiftHandlers<m68k_ops::ShiftKind::kRotate, true> {};
template <>
struct M68kFamily<MN_ROR> : m68k_ops::RegisterShiftHandlers<m68k_ops::ShiftKind::kRotate, false> {};

template <>
struct M68kFamily<MN_ASLW> : m68k_ops::MemoryShiftHandlers<m68k_ops::ShiftKind::kArithmetic, true> {};
template <>
struct M68kFamily<MN_ASRW> : m68k_ops::MemoryShiftHandlers<m68k_ops::ShiftKind::kArithmetic, false> {};
template <>
struct M68kFamily<MN_LSLW> : m68k_ops::MemoryShiftHandlers<m68k_ops::ShiftKind::kLogical, true> {};
template <>
struct M68kFamily<MN_LSRW> : m68k_ops::MemoryShiftHandlers<m68k_ops::ShiftKind::kLogical, false> {};
template <>
struct M68kFamily<MN_ROXLW> : m68k_ops::MemoryShiftHandlers<m68k_ops::ShiftKind::kRotateExtend, true> {};
template <>
struct M68kFamily<MN_ROXRW> : m68k_ops::MemoryShiftHandlers<m68k_ops::ShiftKind::kRotateExtend, false> {};
template <>
struct M68kFamily<MN_ROLW> : m68k_ops::MemoryShiftHandlers<m68k_ops::ShiftKind::kRotate, true> {};
template <>
struct M68kFamily<MN_RORW> : m68k_ops::MemoryShiftHandlers<m68k_ops::ShiftKind::kRotate, false> {};
