// Until the SCC model is built its registers read 0 and ignore writes.
#include "machine/scc.h"

int SccInit() { return 0; }
void SccReset() {}

uint32_t SccReadByte(uint32_t) { return 0; }
uint32_t SccReadWord(uint32_t) { return 0; }
uint32_t SccReadLong(uint32_t) { return 0; }
void SccWriteByte(uint32_t, uint32_t) {}
void SccWriteWord(uint32_t, uint32_t) {}
void SccWriteLong(uint32_t, uint32_t) {}

uint8_t SccGetWaitReqLine() { return 1; }
void SccSetWaitReqLine(uint8_t) {}
