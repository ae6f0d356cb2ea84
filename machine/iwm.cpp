// Until the IWM model is built its registers read 0 and ignore writes.
#include "machine/iwm.h"

int IwmInit() { return 0; }
void IwmReset() {}

uint32_t IwmReadByte(uint32_t) { return 0; }
uint32_t IwmReadWord(uint32_t) { return 0; }
uint32_t IwmReadLong(uint32_t) { return 0; }
void IwmWriteByte(uint32_t, uint32_t) {}
void IwmWriteWord(uint32_t, uint32_t) {}
void IwmWriteLong(uint32_t, uint32_t) {}

uint8_t IwmGetHeadSelectLine() { return 0; }
void IwmSetHeadSelectLine(uint8_t) {}
