// What a generated handler fixes at compile time: the decoded shape of its model opcode. Each
// instruction family specialises M68kFamily for its mnemonic and executes a form from it.
#pragma once

#include <cstdint>

#include "cpu/decoder.h"
#include "cpu/m68k.h"
#include "cpu/mnemonics.h"

struct M68kForm {
  uint8_t mnemonic = 0;
  uint8_t size = 2;       // 0 byte, 1 word, 2 long
  uint8_t condition = 0;  // Bcc, Scc, DBcc, TRAPcc
  uint8_t src_mode = kModeNone;
  uint8_t src_kind = kKindRegister;
  uint8_t src_pos = kNoPosition;  // lowest bit of the register or immediate field read at run time
  uint8_t dst_mode = kModeNone;
  uint8_t dst_pos = kNoPosition;
  bool has_src = false;
  bool has_dst = false;
};

// The families that are not written yet take the illegal-instruction path.
template <uint8_t Mnemonic>
struct M68kFamily {
  static constexpr bool implemented = false;
  template <M68kForm F>
  static void run(uint32_t opcode) {
    m68k_illegal_opcode(opcode);
  }
};
