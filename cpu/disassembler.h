// The monitor's view of the processor: the disassembly listing and the register dump.
#pragma once

#include <cstdint>

void m68k_list_disassembly(uint32_t address, uint32_t* next, uint32_t count);
int32_t m68k_print_operand(uint32_t value, uint32_t mode, uint32_t size, char* buffer);
void m68k_dump_registers(uint32_t* next);
