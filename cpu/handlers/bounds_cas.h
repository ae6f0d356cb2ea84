// Handlers of CHK, CHK2/CMP2, CAS, CAS2, MOVES, CALLM and RTM.
#pragma once

#include "cpu/handlers/operands.h"

namespace m68k_bounds {

// N, Z, V and C of the comparison minuend - subtrahend at size Z, as CMP sets them.
template <int Z>
M68K_INLINE uint32_t compare_flags(uint32_t minuend, uint32_t subtrahend) {
  using namespace m68k_ops;
  minuend &= kMask<Z>;
  subtrahend &= kMask<Z>;
  const uint32_t difference = (minuend - subtrahend) & kMask<Z>;
  const uint32_t overflow = ((minuend ^ subtrahend) & (minuend ^ difference)) >> (SizeOf<Z>::bits - 1);
  return nz_flags<Z>(difference) | flag_v(overflow & 1) | flag_c(subtrahend > minuend);
}

constexpr uint32_t kCompareFlags = kFlagN | kFlagZ | kFlagV | kFlagC;

// Whether a value lies outside the bounds pair. Bounds in signed order are compared as signed
// values; a pair whose lower bound is above the upper one as signed values (unsigned bounds of
// which only the upper has its top bit set) is compared as unsigned values.
M68K_INLINE bool out_of_bounds(uint32_t value, uint32_t lower, uint32_t upper) {
  const int32_t signed_lower = static_cast<int32_t>(lower);
  const int32_t signed_upper = static_cast<int32_t>(upper);
  if (signed_lower <= signed_upper) {
    const int32_t signed_value = static_cast<int32_t>(value);
    return signed_value < signed_lower || signed_value > signed_upper;
  }
  return value < lower || value > upper;
}

}  // namespace m68k_bounds

// CHK.W and CHK.L <ea>,Dn: a negative Dn, or one above the bound, takes vector 6 with N telling
// which; Z, V and C stay.
template <>
struct M68kFamily<MN_CHK> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    const uint32_t instruction = opcode_address();
    const int32_t bound = static_cast<int32_t>(sext<F.size>(read_source<F>(opcode)));
    const int32_t value = static_cast<int32_t>(sext<F.size>(D(field3<F.dst_pos>(opcode))));
    if (value >= 0 && value <= bound) return;
    set_some_flags(kFlagN, flag_n(value < 0));
    m68k_take_exception(kVectorChk, instruction);
  }
};

// CHK2 and CMP2 <ea>,Rn: the bounds pair lies at the address, lower bound first. A data register
// is compared at the operation size, an address register in all 32 bits.
template <>
struct M68kFamily<MN_CHK2> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    constexpr int Z = F.size;
    const uint32_t instruction = opcode_address();
    const uint32_t extension = m68k_fetch_word();
    const uint32_t address = ea_address<F.dst_mode, F.dst_pos, Z>(opcode);
    const uint32_t lower = sext<Z>(read_memory<Z>(address));
    const uint32_t upper = sext<Z>(read_memory<Z>(address + SizeOf<Z>::bytes));
    uint32_t value = m68k_cpu.da_regs[extension >> 12];
    if (!(extension & 0x8000)) value = sext<Z>(value & kMask<Z>);
    const bool outside = m68k_bounds::out_of_bounds(value, lower, upper);
    set_some_flags(kFlagZ | kFlagC, flag_z(value == lower || value == upper) | flag_c(outside));
    if ((extension & 0x0800) && outside) m68k_take_exception(kVectorChk, instruction);
  }
};

// CAS Dc,Du,<ea>: on equality Du is written to the operand, otherwise Dc receives it.
template <>
struct M68kFamily<MN_CAS> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    constexpr int Z = F.size;
    const uint32_t extension = m68k_fetch_word();
    const uint32_t compare = extension & 7;
    const uint32_t update = (extension >> 6) & 7;
    const auto operand = locate_dest<F>(opcode);
    const uint32_t value = operand.load();
    const uint32_t flags = m68k_bounds::compare_flags<Z>(value, D(compare));
    set_some_flags(m68k_bounds::kCompareFlags, flags);
    if (flags & kFlagZ) operand.store(D(update));
    else write_dreg<Z>(compare, value);
  }
};

// CAS2 Dc1:Dc2,Du1:Du2,(Rn1):(Rn2): both operands are read before either comparison; memory is
// written only when both compare equal.
template <>
struct M68kFamily<MN_CAS2> {
  template <M68kForm F>
  static void run(uint32_t) {
    using namespace m68k_ops;
    constexpr int Z = F.size;
    const uint32_t extension = m68k_fetch_long();
    const uint32_t address1 = m68k_cpu.da_regs[extension >> 28];
    const uint32_t update1 = (extension >> 22) & 7;
    const uint32_t compare1 = (extension >> 16) & 7;
    const uint32_t address2 = m68k_cpu.da_regs[(extension >> 12) & 15];
    const uint32_t update2 = (extension >> 6) & 7;
    const uint32_t compare2 = extension & 7;
    const uint32_t value1 = read_memory<Z>(address1);
    const uint32_t value2 = read_memory<Z>(address2);
    uint32_t flags = m68k_bounds::compare_flags<Z>(value1, D(compare1));
    if (flags & kFlagZ) flags = m68k_bounds::compare_flags<Z>(value2, D(compare2));
    set_some_flags(m68k_bounds::kCompareFlags, flags);
    if (flags & kFlagZ) {
      write_memory<Z>(address1, D(update1));
      write_memory<Z>(address2, D(update2));
    } else {
      write_dreg<Z>(compare1, value1);
      write_dreg<Z>(compare2, value2);
    }
  }
};

// MOVES Rn,<ea> and MOVES <ea>,Rn (privileged): an ordinary access of the one address space,
// whatever SFC and DFC hold.
template <>
struct M68kFamily<MN_MOVES> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    constexpr int Z = F.size;
    const uint32_t extension = m68k_fetch_word();
    const uint32_t reg = extension >> 12;
    if (extension & 0x0800) {
      const uint32_t value = m68k_cpu.da_regs[reg];
      write_memory<Z>(ea_address<F.dst_mode, F.dst_pos, Z>(opcode), value);
      return;
    }
    const uint32_t value = read_memory<Z>(ea_address<F.dst_mode, F.dst_pos, Z>(opcode));
    if (reg & 8) m68k_cpu.da_regs[reg] = sext<Z>(value);
    else write_dreg<Z>(reg, value);
  }
};

// No module calls exist: CALLM and RTM take the illegal-instruction path.
template <>
struct M68kFamily<MN_CALLM> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_illegal_opcode(opcode);
  }
};

template <>
struct M68kFamily<MN_RTM> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_illegal_opcode(opcode);
  }
};
