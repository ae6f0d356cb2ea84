// The IWM register model as the memory map reaches it.
#pragma once

#include <cstdint>

int IwmInit();
void IwmReset();

uint32_t IwmReadByte(uint32_t offset);
uint32_t IwmReadWord(uint32_t offset);
uint32_t IwmReadLong(uint32_t offset);
void IwmWriteByte(uint32_t offset, uint32_t value);
void IwmWriteWord(uint32_t offset, uint32_t value);
void IwmWriteLong(uint32_t offset, uint32_t value);

uint8_t IwmGetHeadSelectLine();
void IwmSetHeadSelectLine(uint8_t value);
