// Until the port wiring is built the ports read 0 and reach no device.
#include "machine/via_wiring.h"

uint8_t SoundBufferSelect;
uint8_t SoundVolume;
uint8_t SoundEnable;

uint8_t ViaGatherPortA(uint8_t) { return 0; }
uint8_t ViaGatherPortB(uint8_t) { return 0; }
void ViaDistributePortA(uint8_t, uint8_t) {}
void ViaDistributePortB(uint8_t, uint8_t) {}
uint8_t ViaShiftInFromKeyboard() { return 0; }
void ViaShiftOutToKeyboard(uint8_t) {}
void ViaInterruptSource(uint32_t) {}

uint8_t SoundGetPageLine() { return 0; }
void SoundSetPageLine(uint8_t) {}
uint8_t SoundGetVolumeBit2() { return 0; }
void SoundSetVolumeBit2(uint8_t) {}
uint8_t SoundGetVolumeBit1() { return 0; }
void SoundSetVolumeBit1(uint8_t) {}
uint8_t SoundGetVolumeBit0() { return 0; }
void SoundSetVolumeBit0(uint8_t) {}
uint8_t SoundGetEnableLine() { return 0; }
void SoundSetEnableLine(uint8_t) {}
