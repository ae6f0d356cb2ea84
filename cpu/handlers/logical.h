// Handlers of AND, OR, EOR and NOT, with the immediate forms ANDI, ORI and EORI to <ea>.
#pragma once

#include "cpu/handlers/operands.h"

namespace m68k_ops {

// N and Z from the result, V and C cleared; X is a separate word and stays as it was.
template <int Z>
M68K_INLINE void set_logical_flags(uint32_t result) {
  set_cznv(nz_flags<Z>(result));
}

struct OrOperation {
  M68K_INLINE static uint32_t apply(uint32_t d, uint32_t s) { return d | s; }
};
struct AndOperation {
  M68K_INLINE static uint32_t apply(uint32_t d, uint32_t s) { return d & s; }
};
struct EorOperation {
  M68K_INLINE static uint32_t apply(uint32_t d, uint32_t s) { return d ^ s; }
};

// Every two-operand form: #imm to <ea>, <ea> to Dn and Dn to <ea>. The source is read completely
// before the destination's address is taken; the destination is read once and written to the
// same place after the flags.
template <typename Operation>
struct LogicalHandlers {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    const uint32_t source = read_source<F>(opcode);
    const auto destination = locate_dest<F>(opcode);
    const uint32_t result = Operation::apply(destination.load(), source) & kMask<F.size>;
    set_logical_flags<F.size>(result);
    destination.store(result);
  }
};

}  // namespace m68k_ops

template <>
struct M68kFamily<MN_OR> : m68k_ops::LogicalHandlers<m68k_ops::OrOperation> {};
template <>
struct M68kFamily<MN_AND> : m68k_ops::LogicalHandlers<m68k_ops::AndOperation> {};
template <>
struct M68kFamily<MN_EOR> : m68k_ops::LogicalHandlers<m68k_ops::EorOperation> {};

// NOT: the one operand sits in the source fields of the form.
template <>
struct M68kFamily<MN_NOT> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    const auto operand = locate_source<F>(opcode);
    const uint32_t result = ~operand.load() & kMask<F.size>;
    set_logical_flags<F.size>(result);
    operand.store(result);
  }
};
