// What the floating-point unit shares with the integer handlers of the effective-address
// calculation: the indexed modes with their extension words, sign extension, and the byte steps
// of (An)+ and -(An). The rest of the handlers' operand machinery is cpu/handlers/operands.h.
#pragma once

#include <cstdint>

#include "cpu/m68k.h"

#define M68K_INLINE [[gnu::always_inline]] inline

// The step of (An)+ and -(An) for a byte operand, by register: A7 moves by 2.
extern const int32_t m68k_byte_steps[8];

uint32_t m68k_indexed_address_full(uint32_t base, uint32_t extension, uint32_t index);

// Mode 6 and (d8,PC,Xn): reads the index word and, in the full format, its displacements.
M68K_INLINE uint32_t m68k_indexed_address(uint32_t base) {
  const uint32_t extension = m68k_fetch_word();
  uint32_t index = m68k_cpu.da_regs[extension >> 12];
  if (!(extension & 0x800)) index = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(index)));
#if KELB_CPU_68020
  index <<= (extension >> 9) & 3;
  if (extension & 0x100) return m68k_indexed_address_full(base, extension, index);
#endif
  return base + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(extension))) + index;
}

namespace m68k_ops {

M68K_INLINE uint32_t sext8(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v))); }
M68K_INLINE uint32_t sext16(uint32_t v) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
}

}  // namespace m68k_ops
