// The SCC register model as the memory map reaches it.
#pragma once

#include <cstdint>

int SccInit();
void SccReset();

uint32_t SccReadByte(uint32_t offset);
uint32_t SccReadWord(uint32_t offset);
uint32_t SccReadLong(uint32_t offset);
void SccWriteByte(uint32_t offset, uint32_t value);
void SccWriteWord(uint32_t offset, uint32_t value);
void SccWriteLong(uint32_t offset, uint32_t value);

uint8_t SccGetWaitReqLine();
void SccSetWaitReqLine(uint8_t value);
