#include "cpu/handlers/operands.h"

const int32_t m68k_quick_values[8] = {8, 1, 2, 3, 4, 5, 6, 7};
const int32_t m68k_byte_steps[8] = {1, 1, 1, 1, 1, 1, 1, 2};

// The full extension format of the 68020: base and index suppression, base and outer
// displacements, and memory indirection before or after the index is added.
uint32_t m68k_indexed_address_full(uint32_t base, uint32_t extension, uint32_t index) {
  if (extension & 0x80) base = 0;
  if (extension & 0x40) index = 0;
  uint32_t base_displacement = 0;
  switch ((extension >> 4) & 3) {
    case 2: base_displacement = m68k_ops::sext16(m68k_fetch_word()); break;
    case 3: base_displacement = m68k_fetch_long(); break;
    default: break;
  }
  uint32_t outer_displacement = 0;
  switch (extension & 3) {
    case 2: outer_displacement = m68k_ops::sext16(m68k_fetch_word()); break;
    case 3: outer_displacement = m68k_fetch_long(); break;
    default: break;
  }
  base += base_displacement;
  if ((extension & 3) == 0) return base + index;
  if (extension & 4) return ReadLong(base) + index + outer_displacement;
  return ReadLong(base + index) + outer_displacement;
}
