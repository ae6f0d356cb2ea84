// What a generated handler runs: each instruction family specialises M68kFamily for its
// mnemonic and executes a form (cpu/decoder.h) of it.
#pragma once

#include <cstdint>

#include "cpu/decoder.h"
#include "cpu/m68k.h"
#include "cpu/mnemonics.h"

// The families that are not written yet take the illegal-instruction path.
template <uint8_t Mnemonic>
struct M68kFamily {
  static constexpr bool implemented = false;
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_illegal_opcode(opcode);
  }
};
