// The F-line handlers of kelb881: each reads the instruction's own words and hands the rest to
// the floating-point unit (through m68k_fpu), which decodes its operands from the opcode.
#pragma once

#include "cpu/handlers/operands.h"

// The general class, one handler per addressing mode of the opcode.
template <>
struct M68kFamily<MN_FPP> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_fpu.general(opcode, m68k_fetch_word());
  }
};

template <>
struct M68kFamily<MN_FScc> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_fpu.scc(opcode, m68k_fetch_word());
  }
};

template <>
struct M68kFamily<MN_FDBcc> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_fpu.dbcc(opcode, m68k_fetch_word());
  }
};

// FTRAPcc with a word, a long or no operand, which is stepped over before the predicate is
// tested.
template <>
struct M68kFamily<MN_FTRAPcc> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    const uint32_t extension_address = m68k_get_program_counter();
    const uint32_t extension = m68k_fetch_word();
    if constexpr (F.src_mode == kModeExt16) m68k_fetch_word();
    else if constexpr (F.src_mode == kModeExt32) m68k_fetch_long();
    m68k_fpu.trapcc(opcode, extension, extension_address);
  }
};

// FBcc with a word or a long displacement; the predicate stays in the opcode.
template <>
struct M68kFamily<MN_FBcc> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    const uint32_t displacement_address = m68k_get_program_counter();
    uint32_t displacement;
    if constexpr (F.dst_mode == kModeExt32) displacement = m68k_fetch_long();
    else displacement = m68k_fetch_word();
    m68k_fpu.bcc(opcode, displacement_address, displacement);
  }
};

template <>
struct M68kFamily<MN_FSAVE> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_fpu.save(opcode);
  }
};

template <>
struct M68kFamily<MN_FRESTORE> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_fpu.restore(opcode);
  }
};
