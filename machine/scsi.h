// The SCSI area as the memory map reaches it: there is no controller behind it.
#pragma once

#include <cstdint>

int ScsiInit();
void ScsiReset();

uint32_t ScsiReadByte(uint32_t offset);
uint32_t ScsiReadWord(uint32_t offset);
uint32_t ScsiReadLong(uint32_t offset);
void ScsiWriteByte(uint32_t offset, uint32_t value);
void ScsiWriteWord(uint32_t offset, uint32_t value);
void ScsiWriteLong(uint32_t offset, uint32_t value);
