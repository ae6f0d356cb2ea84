// The VIA 6522 register model as the memory map reaches it, and its steps and interrupt inputs.
//
// The VIA steps once every fourth instruction (the time base keeps that clock). Its state is
// brought up to date lazily: between two steps that can interrupt, the timers and the shift delay
// only count, so the model keeps the step it was last brought to and, on the next access, counts
// the steps since then at once. The time base is told the step at which the next interrupting
// step falls (ViaNextEventStep) and runs that step itself (ViaStep).
#pragma once

#include <cstdint>

struct ViaRegisters {
  uint8_t orb, ora;  // output registers; a read also stores the gathered inputs here
  uint8_t ddrb, ddra;
  uint16_t t1_counter, t1_latch, t2_counter;
  uint8_t sr, acr, pcr;
  uint8_t ifr;  // bit 7 is set only together with an enabled flag, and cleared by IFR writes
  uint8_t ier;  // bit 7 is never stored
  uint8_t Timer1Running, Timer2Running;
  uint8_t ShiftArmed;    // the next access to SR performs one keyboard transfer
  uint8_t ShiftPending;  // a transfer's completion interrupt is still to come
  int32_t ShiftDelay;    // steps until the transfer completes; saturates far below zero
};

int ViaInit();
void ViaReset();

uint32_t ViaReadByte(uint32_t offset);
uint32_t ViaReadWord(uint32_t offset);
uint32_t ViaReadLong(uint32_t offset);
void ViaWriteByte(uint32_t offset, uint32_t value);
void ViaWriteWord(uint32_t offset, uint32_t value);
void ViaWriteLong(uint32_t offset, uint32_t value);

// The step that falls on the current instruction: the steps before it are counted, then this one
// runs with its interrupt checks.
void ViaStep();
// The interrupt sources by the numbers the wiring passes on. Each one's flag in IFR and IER is
// ViaFlagOf(source): timer 1 is bit 6, and so on down to CA2 at bit 0.
enum ViaSource : uint32_t {
  kViaTimer1, kViaTimer2, kViaCb1, kViaCb2, kViaShiftRegister, kViaCa1, kViaCa2, kViaSourceCount,
};
constexpr uint8_t ViaFlagOf(ViaSource source) { return static_cast<uint8_t>(1u << (kViaCa2 - source)); }

// Flags an interrupt source and checks acceptance.
void ViaRaiseInterrupt(ViaSource source);

// Counts the steps due since the model was last brought up to date.
void ViaCatchUp();
// The number (in the time base's count of steps) of the next step that can interrupt or change a
// flag, after catching up; kViaNoEvent when none is coming.
constexpr uint64_t kViaNoEvent = ~uint64_t{0};
uint64_t ViaNextEventStep();
// The state as of now, for tests and inspection; reading it changes nothing of the VIA.
const ViaRegisters& ViaState();
