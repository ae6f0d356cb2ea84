// Every instruction family's handler templates; the generated handler files include this.
#pragma once

#include "cpu/build_switches.h"
#include "cpu/handlers/form.h"
#include "cpu/handlers/operands.h"

#include "cpu/handlers/data_movement.h"
#include "cpu/handlers/movem_movep.h"
#include "cpu/handlers/arithmetic.h"
#include "cpu/handlers/multiply_divide.h"
#include "cpu/handlers/decimal.h"
#include "cpu/handlers/logical.h"
#include "cpu/handlers/shifts.h"
#include "cpu/handlers/bit_operations.h"
#include "cpu/handlers/conditional.h"
#include "cpu/handlers/system_control.h"
#include "cpu/handlers/bounds_cas.h"
#if KELB_FPU_68881
#include "cpu/handlers/floating_point.h"
#endif

// The body of every generated handler: the privilege check that the definition's privilege class
// asks for, before anything else (no extension word read, no operand touched), then the
// family's code for the form.
template <M68kForm F>
M68K_INLINE void m68k_run_form(uint32_t opcode) {
  if constexpr (F.privilege != kNotPrivileged)
    if (!m68k_ops::supervisor_or_trap()) return;
  M68kFamily<F.mnemonic>::template run<F>(opcode);
}
