// The SCSI area: no controller answers; every register reads 0 and ignores writes.
#include "machine/scsi.h"

int ScsiInit() { return 0; }
void ScsiReset() {}

uint32_t ScsiReadByte(uint32_t) { return 0; }
uint32_t ScsiReadWord(uint32_t) { return 0; }
uint32_t ScsiReadLong(uint32_t) { return 0; }
void ScsiWriteByte(uint32_t, uint32_t) {}
void ScsiWriteWord(uint32_t, uint32_t) {}
void ScsiWriteLong(uint32_t, uint32_t) {}
