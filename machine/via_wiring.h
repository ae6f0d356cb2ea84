// The VIA's port lines: which device each bit reaches, the keyboard behind the shift register,
// the interrupt inputs of the time base, and the sound lines, which only latch their values.
#pragma once

#include <cstdint>

uint8_t ViaGatherPortA(uint8_t ddr);
uint8_t ViaGatherPortB(uint8_t ddr);
void ViaDistributePortA(uint8_t ddr, uint8_t value);
void ViaDistributePortB(uint8_t ddr, uint8_t value);
uint8_t ViaShiftInFromKeyboard();
void ViaShiftOutToKeyboard(uint8_t byte);
void ViaInterruptSource(uint32_t source);

extern uint8_t SoundBufferSelect;
extern uint8_t SoundVolume;
extern uint8_t SoundEnable;

uint8_t SoundGetPageLine();
void SoundSetPageLine(uint8_t value);
uint8_t SoundGetVolumeBit2();
void SoundSetVolumeBit2(uint8_t value);
uint8_t SoundGetVolumeBit1();
void SoundSetVolumeBit1(uint8_t value);
uint8_t SoundGetVolumeBit0();
void SoundSetVolumeBit0(uint8_t value);
uint8_t SoundGetEnableLine();
void SoundSetEnableLine(uint8_t value);
