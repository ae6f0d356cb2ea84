// The VIA 6522 register model as the memory map reaches it.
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
