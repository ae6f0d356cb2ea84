// Until the VIA 6522 model is built its registers read 0 and ignore writes.
#include "machine/via.h"

int ViaInit() { return 0; }
void ViaReset() {}

uint32_t ViaReadByte(uint32_t) { return 0; }
uint32_t ViaReadWord(uint32_t) { return 0; }
uint32_t ViaReadLong(uint32_t) { return 0; }
void ViaWriteByte(uint32_t, uint32_t) {}
void ViaWriteWord(uint32_t, uint32_t) {}
void ViaWriteLong(uint32_t, uint32_t) {}

void ViaStep() {}
void ViaRaiseInterrupt(uint32_t) {}
