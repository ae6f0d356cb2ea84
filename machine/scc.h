// The SCC 8530 register model as the memory map reaches it: a register file that answers the
// ROM's accesses consistently and moves no data.
#pragma once

#include <cstdint>

// Channel A's read registers RR0-RR15, its write registers WR0-WR15, then channel B's.
constexpr uint32_t kSccChannelA = 0;
constexpr uint32_t kSccChannelB = 32;
constexpr uint32_t kSccWriteRegisters = 16;
extern uint8_t SccRegisters[64];
// The register a control access uses (one pointer for both channels), and whether the last
// control write set it for the next control access.
extern uint8_t SccPointer;
extern uint8_t SccPointerSet;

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

// Channel A's WR9 bit 3, the master interrupt enable: the mouse reaches the guest once it is set.
bool SccMasterInterruptEnabled();
