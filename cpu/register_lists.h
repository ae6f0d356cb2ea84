// Bit tables that walk the register lists of MOVEM and FMOVEM one set bit at a time.
#pragma once

#include <cstdint>

extern int32_t m68k_movem_lowest_bit[256];
extern int32_t m68k_movem_lowest_bit_mirror[256];
extern int32_t m68k_movem_rest[256];
extern int32_t fpu_list_top_bit[256];
extern int32_t fpu_list_top_bit_mirror[256];
extern int32_t fpu_list_rest[256];

void m68k_fill_register_list_tables();
