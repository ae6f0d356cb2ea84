// The IWM register model as the memory map reaches it: the floppy controller's state lines and
// registers, answering the ROM consistently while the patched floppy driver moves the data.
#pragma once

#include <cstdint>

// The state lines, one bit each in IwmLines.
enum IwmLine : uint8_t {
  kIwmCa0 = 0x01,
  kIwmCa1 = 0x02,
  kIwmCa2 = 0x04,
  kIwmLstrb = 0x08,
  kIwmEnable = 0x10,
  kIwmSelect = 0x20,
  kIwmQ6 = 0x40,
  kIwmQ7 = 0x80,
};

extern uint8_t IwmData;       // never written, always 0
extern uint8_t IwmHandshake;  // never written, always 0
extern uint8_t IwmStatus;     // bits 0-4 the mode's low bits, bit 5 the ENABLE line
extern uint8_t IwmMode;
extern uint8_t IwmLines;
extern uint8_t IwmHeadSelect;  // the floppy head-select line as last written; nothing reads it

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
