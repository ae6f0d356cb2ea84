// The monitor's view of the processor: the disassembly listing and the register dump. Both print
// on the standard output and leave the machine as they found it.
#pragma once

#include <cstdint>

// Lists count instructions from the address, one line each; stores the address behind the last
// one into next when it is given. The PC does not move. When stop is given, it is asked before
// each line and ends the listing when it answers true.
void m68k_list_disassembly(uint32_t address, uint32_t* next, uint32_t count, bool (*stop)() = nullptr);

// Prints one operand of the given mode (value is the register number or the opcode field),
// taking its extension words at the PC and stepping the PC past them; with a buffer the text is
// appended to it instead. Returns the operand's part of a branch target, 0 for most modes.
int32_t m68k_print_operand(uint32_t value, uint32_t mode, uint32_t size, char* buffer);

// Prints every register and the instruction at the PC; with next, also stores and prints the
// address behind that instruction.
void m68k_dump_registers(uint32_t* next);
