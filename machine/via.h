// The VIA 6522 register model as the memory map reaches it, and its steps and interrupt inputs.
#pragma once

#include <cstdint>

int ViaInit();
void ViaReset();

uint32_t ViaReadByte(uint32_t offset);
uint32_t ViaReadWord(uint32_t offset);
uint32_t ViaReadLong(uint32_t offset);
void ViaWriteByte(uint32_t offset, uint32_t value);
void ViaWriteWord(uint32_t offset, uint32_t value);
void ViaWriteLong(uint32_t offset, uint32_t value);

// One step of the shift completion and the timers (every fourth instruction).
void ViaStep();
// Flags an interrupt source (0 timer 1, 1 timer 2, 2 CB1, 3 CB2, 4 SR, 5 CA1, 6 CA2) and checks
// acceptance.
void ViaRaiseInterrupt(uint32_t source);
