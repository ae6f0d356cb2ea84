// What a generated handler runs: each instruction family specialises M68kFamily for its
// mnemonic and executes a form (cpu/decoder.h) of it.
#pragma once

#include <cstdint>

#include "cpu/decoder.h"
#include "cpu/m68k.h"
#include "cpu/mnemonics.h"

// The base of the template below alone: a family written for a mnemonic does not derive from it,
// by which the tests tell the written families from the rest.
struct M68kNoFamily {};

// A mnemonic without a family of its own: a definition that uses it gives handlers that do not
// build, so a new instruction cannot end up on the illegal-instruction path unnoticed.
template <uint8_t Mnemonic>
struct M68kFamily : M68kNoFamily {
  template <M68kForm F>
  static void run(uint32_t) {
    static_assert(F.mnemonic != Mnemonic, "this mnemonic has no instruction family: write its M68kFamily");
  }
};
