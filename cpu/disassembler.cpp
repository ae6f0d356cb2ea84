#include "cpu/disassembler.h"

void m68k_list_disassembly(uint32_t, uint32_t*, uint32_t) {}
int32_t m68k_print_operand(uint32_t, uint32_t, uint32_t, char*) { return 0; }
void m68k_dump_registers(uint32_t*) {}
