// The VIA's port lines: which device each bit reaches, the keyboard behind the shift register,
// the interrupt inputs of the time base, and the sound lines, which only latch their values.
#pragma once

#include <cstdint>

// One port bit: its input operation (used while the bit is an input) and its output operation
// (while it is an output), in the module of the device wired to it; line values are 0 or 1.
struct ViaLine {
  uint8_t (*get)();
  void (*set)(uint8_t value);
};

// The lines by bit number. A test may put its own operations in place and bring the wiring back
// with RestoreViaWiring.
extern ViaLine ViaPortALines[8];
extern ViaLine ViaPortBLines[8];
// The keyboard behind the shift register: the byte it presents, and a command byte for it.
struct ViaKeyboardLink {
  uint8_t (*shift_in)();
  void (*shift_out)(uint8_t byte);
};
extern ViaKeyboardLink ViaKeyboard;
void RestoreViaWiring();

// Both visit the bits from 7 down to 0, one operation per bit of the right direction.
uint8_t ViaGatherPortA(uint8_t ddr);
uint8_t ViaGatherPortB(uint8_t ddr);
void ViaDistributePortA(uint8_t ddr, uint8_t value);
void ViaDistributePortB(uint8_t ddr, uint8_t value);
uint8_t ViaShiftInFromKeyboard();
void ViaShiftOutToKeyboard(uint8_t byte);
// The time base's inputs: kViaCa1 (vertical blanking) and kViaCa2 (one second); the other
// sources (machine/via.h) are passed on too, any other number does nothing.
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
