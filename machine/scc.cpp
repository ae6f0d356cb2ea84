// The SCC 8530 as a register file: a control access reads or writes the register the pointer
// names, the data registers read 0, and nothing is sent or received.
#include "machine/scc.h"

#include <cstring>

uint8_t SccRegisters[64];
uint8_t SccPointer;
uint8_t SccPointerSet;

namespace {

constexpr uint8_t kTransmitBufferEmpty = 0x04;  // RR0
constexpr uint8_t kMasterInterruptEnable = 0x08;  // WR9

// Offsets from the SCC's base: 0 channel B control, 2 channel A control, 4 and 6 the data
// registers.
constexpr uint32_t kChannelBControl = 0;
constexpr uint32_t kChannelAControl = 2;

// The first register of the channel whose control register is at the offset, or -1 for the
// data registers and the odd offsets.
int ControlChannel(uint32_t offset) {
  if (offset == kChannelBControl) return kSccChannelB;
  if (offset == kChannelAControl) return kSccChannelA;
  return -1;
}

}  // namespace

int SccInit() {
  SccReset();
  return 0;
}

void SccReset() {
  std::memset(SccRegisters, 0, sizeof SccRegisters);
  SccPointer = 0;
  SccPointerSet = 0;
  SccRegisters[kSccChannelA + 0] = kTransmitBufferEmpty;
  SccRegisters[kSccChannelB + 0] = kTransmitBufferEmpty;
}

uint32_t SccReadByte(uint32_t offset) {
  if (offset & 1) {
    SccReset();
    return 0;
  }
  const int channel = ControlChannel(offset);
  if (channel < 0) return 0;
  // A read right after a pointer write reads the pointed register; any other reads RR0.
  if (SccPointerSet)
    SccPointerSet = 0;
  else
    SccPointer = 0;
  return SccRegisters[channel + SccPointer];
}

void SccWriteByte(uint32_t offset, uint32_t value) {
  const int channel = ControlChannel(offset);
  if (channel < 0) return;
  uint8_t* write_registers = SccRegisters + channel + kSccWriteRegisters;
  if (SccPointerSet) {
    SccPointerSet = 0;
    write_registers[SccPointer] = static_cast<uint8_t>(value);
    return;
  }
  // A WR0 write: its low bits name the register of the next control access. Naming register 0
  // makes it a command of one byte, which leaves no register write pending.
  SccPointer = value & 0x0F;
  SccPointerSet = SccPointer != 0;
  write_registers[SccPointer] = value & 0xF0;
}

uint32_t SccReadWord(uint32_t) { return 0; }
uint32_t SccReadLong(uint32_t) { return 0; }
void SccWriteWord(uint32_t, uint32_t) {}
void SccWriteLong(uint32_t, uint32_t) {}

uint8_t SccGetWaitReqLine() { return 1; }
void SccSetWaitReqLine(uint8_t) {}

bool SccMasterInterruptEnabled() {
  return SccRegisters[kSccChannelA + kSccWriteRegisters + 9] & kMasterInterruptEnable;
}
