// The VIA 6522: register file, the two timers, the shift register that talks to the keyboard,
// the interrupt flags and enables, and the entry of its level-1 interrupt.
#include "machine/via.h"

#include <algorithm>
#include <limits>

#include "cpu/m68k.h"
#include "machine/time_base.h"
#include "machine/via_wiring.h"

namespace {

ViaRegisters g_via;
uint64_t g_steps_done;  // the time base's step count that g_via stands at

constexpr uint8_t kIfrCa2 = ViaFlagOf(kViaCa2), kIfrSr = ViaFlagOf(kViaShiftRegister), kIfrCb2 = ViaFlagOf(kViaCb2),
                  kIfrTimer2 = ViaFlagOf(kViaTimer2), kIfrTimer1 = ViaFlagOf(kViaTimer1);
constexpr uint8_t kIfrTimers = kIfrTimer1 | kIfrTimer2;
constexpr uint8_t kIfrAny = 0x80;  // IFR's own bit 7: set with an enabled flag, cleared by IFR writes
// An IFR or IER write sets the named flags when its bit 7 is set and clears them when it is clear.
constexpr uint8_t kWriteSets = 0x80, kWriteFlags = 0x7F;

constexpr uint8_t kAcrFreeRun = 0x40;  // timer 1 reloads from its latch at every 0
constexpr uint32_t kShiftModeAt = 2, kShiftModeMask = 7;  // ACR bits 2 to 4
constexpr uint32_t kFirstShiftOutMode = 4;  // modes 1 to 3 shift in, 4 to 7 out
// The control fields of CB2 and CA2: 0 in the field is the mode in which a port access clears
// its flag, the others are handshake modes.
constexpr uint8_t kPcrCb2Control = 0xE0, kPcrCa2Control = 0x0E;
constexpr int32_t kShiftSteps = 127;  // from a keyboard transfer to its completion

// The register is chosen by offset bits 9 to 12; an odd offset has none.
constexpr uint32_t kRegisterFieldAt = 9, kRegisterMask = 15, kOddOffset = 1;

// The VIA interrupts at level 1: it is taken only below that mask, and its handler runs at it.
constexpr uint32_t kInterruptLevel = 1;

enum Register : uint32_t {
  kOrb = 0, kOra = 1, kDdrb = 2, kDdra = 3, kT1cL = 4, kT1cH = 5, kT1lL = 6, kT1lH = 7,
  kT2cL = 8, kT2cH = 9, kSr = 10, kAcr = 11, kPcr = 12, kIfr = 13, kIer = 14, kOraNoHandshake = 15,
};

uint32_t RegisterAt(uint32_t offset) { return (offset >> kRegisterFieldAt) & kRegisterMask; }

uint32_t ShiftMode() { return (g_via.acr >> kShiftModeAt) & kShiftModeMask; }

// A counter loaded with c reaches 0 at the c-th step after it (0 stands for 65536).
uint32_t StepsToZero(uint16_t counter) { return ((counter - 1u) & 0xFFFF) + 1; }

void SetLow(uint16_t& value, uint32_t byte) { value = static_cast<uint16_t>((value & 0xFF00) | (byte & 0xFF)); }
void SetHigh(uint16_t& value, uint32_t byte) { value = static_cast<uint16_t>((value & 0x00FF) | (byte & 0xFF) << 8); }

bool MaskAdmits() { return m68k_cpu.interrupt_mask < kInterruptLevel; }

void AcceptInterrupt() {
  m68k_take_exception(kVectorLevel1Autovector, 0);
  m68k_cpu.interrupt_mask = kInterruptLevel;
}

void CheckAcceptance() {
  if ((g_via.ifr & kIfrAny) && MaskAdmits()) AcceptInterrupt();
}

void CountShiftDelay(uint64_t steps) {
  const int64_t floor = std::numeric_limits<int32_t>::min();
  g_via.ShiftDelay = static_cast<int32_t>(std::max<int64_t>(floor, int64_t{g_via.ShiftDelay} - static_cast<int64_t>(
                                                                        std::min<uint64_t>(steps, uint64_t{1} << 33))));
}

// Steps that interrupt nothing: the time base runs every step that can (ViaNextEventStep) itself.
// Timer flags are still set where a count passes 0, so the closed form equals the steps one by one
// in everything but the acceptance checks.
void CountQuietSteps(uint64_t steps) {
  if (steps == 0) return;
  if (g_via.ShiftPending) CountShiftDelay(steps);
  if (g_via.Timer1Running) {
    const uint32_t to_zero = StepsToZero(g_via.t1_counter);
    if (steps < to_zero) {
      g_via.t1_counter = static_cast<uint16_t>(g_via.t1_counter - steps);
    } else {
      if (g_via.ier & kIfrTimer1) g_via.ifr |= kIfrAny | kIfrTimer1;
      if (g_via.acr & kAcrFreeRun) {
        // Reloaded from the latch at every 0, so the period is the latch (0 stands for 65536).
        const uint64_t period = StepsToZero(g_via.t1_latch);
        g_via.t1_counter = static_cast<uint16_t>(g_via.t1_latch - (steps - to_zero) % period);
      } else {
        g_via.t1_counter = 0;
        g_via.Timer1Running = 0;
      }
    }
  }
  if (g_via.Timer2Running) {
    const uint32_t to_zero = StepsToZero(g_via.t2_counter);
    if (steps < to_zero) {
      g_via.t2_counter = static_cast<uint16_t>(g_via.t2_counter - steps);
    } else {
      g_via.t2_counter = 0;
      g_via.Timer2Running = 0;
      if (g_via.ier & kIfrTimer2) g_via.ifr |= kIfrAny | kIfrTimer2;
    }
  }
}

void CatchUpTo(uint64_t step) {
  if (step <= g_steps_done) return;
  CountQuietSteps(step - g_steps_done);
  g_steps_done = step;
}

// One step with its checks, in the order shift completion, timer 1, timer 2, timer acceptance.
void StepOnce() {
  if (g_via.ShiftPending) {
    CountShiftDelay(1);
    // Only the step at which the delay reaches 0 completes the transfer; a refused completion
    // leaves its flag for a later acceptance check.
    if (g_via.ShiftDelay == 0) {
      if (g_via.ier & kIfrSr) g_via.ifr |= kIfrAny | kIfrSr;
      if ((g_via.ifr & kIfrAny) && MaskAdmits()) {
        g_via.ShiftPending = 0;
        AcceptInterrupt();
      }
    }
  }
  if (g_via.Timer1Running && --g_via.t1_counter == 0) {
    if (g_via.acr & kAcrFreeRun)
      g_via.t1_counter = g_via.t1_latch;
    else
      g_via.Timer1Running = 0;
    if (g_via.ier & kIfrTimer1) g_via.ifr |= kIfrAny | kIfrTimer1;
  }
  if (g_via.Timer2Running && --g_via.t2_counter == 0) {
    g_via.Timer2Running = 0;
    if (g_via.ier & kIfrTimer2) g_via.ifr |= kIfrAny | kIfrTimer2;
  }
  // The timer flags themselves, not bit 7, and at every step while one stays set.
  if ((g_via.ifr & kIfrTimers) && MaskAdmits()) AcceptInterrupt();
}

// One keyboard transfer per arming, from a read (written is null) or a write of SR.
void TransferWithKeyboard(const uint32_t* written) {
  if (ShiftMode() < kFirstShiftOutMode) {
    g_via.sr = ViaShiftInFromKeyboard();
  } else {
    if (written) g_via.sr = static_cast<uint8_t>(*written);
    ViaShiftOutToKeyboard(g_via.sr);
  }
  g_via.ShiftDelay = kShiftSteps;
  g_via.ShiftPending = 1;
  g_via.ShiftArmed = 0;
}

// A clear also clears bit 7 (never stored in IER).
void SetOrClear(uint8_t& reg, uint32_t value) {
  if (value & kWriteSets)
    reg = static_cast<uint8_t>(reg | (value & kWriteFlags));
  else
    reg = static_cast<uint8_t>(reg & (kWriteFlags - (value & kWriteFlags)));
}

void ClearCb2UnlessHandshake() {
  if ((g_via.pcr & kPcrCb2Control) == 0) g_via.ifr &= static_cast<uint8_t>(~kIfrCb2);
}
void ClearCa2UnlessHandshake() {
  if ((g_via.pcr & kPcrCa2Control) == 0) g_via.ifr &= static_cast<uint8_t>(~kIfrCa2);
}

uint32_t ReadRegister(uint32_t reg) {
  switch (reg) {
    case kOrb:
      ClearCb2UnlessHandshake();
      g_via.orb = static_cast<uint8_t>((g_via.orb & g_via.ddrb) + ViaGatherPortB(g_via.ddrb));
      return g_via.orb;
    case kOra:
    case kOraNoHandshake:
      ClearCa2UnlessHandshake();
      g_via.ora = static_cast<uint8_t>((g_via.ora & g_via.ddra) + ViaGatherPortA(g_via.ddra));
      return g_via.ora;
    case kDdrb: return g_via.ddrb;
    case kDdra: return g_via.ddra;
    case kT1cL:
      g_via.ifr &= static_cast<uint8_t>(~kIfrTimer1);
      return g_via.t1_counter & 0xFF;
    case kT1cH: return g_via.t1_counter >> 8;
    case kT1lL: return g_via.t1_latch & 0xFF;
    case kT1lH: return g_via.t1_latch >> 8;
    case kT2cL:
      g_via.ifr &= static_cast<uint8_t>(~kIfrTimer2);
      return g_via.t2_counter & 0xFF;
    case kT2cH: return g_via.t2_counter >> 8;
    case kSr:
      if (g_via.ShiftArmed) {
        TransferWithKeyboard(nullptr);
        TimeBaseScheduleChanged();
      }
      return g_via.sr;
    case kAcr: return g_via.acr;
    case kPcr: return g_via.pcr;
    case kIfr: return g_via.ifr;
    case kIer: return g_via.ier;
  }
  return 0;
}

void WriteRegister(uint32_t reg, uint32_t value) {
  const uint8_t byte = static_cast<uint8_t>(value);
  switch (reg) {
    case kOrb:
      ClearCb2UnlessHandshake();
      ViaDistributePortB(g_via.ddrb, byte);
      g_via.orb = byte;
      break;
    case kOra:
    case kOraNoHandshake:
      ClearCa2UnlessHandshake();
      ViaDistributePortA(g_via.ddra, byte);
      g_via.ora = byte;
      break;
    case kDdrb: g_via.ddrb = byte; break;
    case kDdra: g_via.ddra = byte; break;
    case kT1cL:
      g_via.ifr &= static_cast<uint8_t>(~kIfrTimer1);
      SetLow(g_via.t1_counter, byte);
      break;
    case kT1cH: SetHigh(g_via.t1_counter, byte); break;  // does not start timer 1
    case kT1lL: SetLow(g_via.t1_latch, byte); break;
    case kT1lH:
      SetHigh(g_via.t1_latch, byte);
      g_via.ifr &= static_cast<uint8_t>(~kIfrTimer1);
      g_via.t1_counter = g_via.t1_latch;
      g_via.Timer1Running = 1;
      break;
    case kT2cL: SetLow(g_via.t2_counter, byte); break;
    case kT2cH:
      g_via.ifr &= static_cast<uint8_t>(~kIfrTimer2);
      g_via.Timer2Running = 1;
      SetHigh(g_via.t2_counter, byte);
      break;
    case kSr:
      if (g_via.ShiftArmed) TransferWithKeyboard(&value);
      break;
    case kAcr:
      g_via.acr = byte;
      g_via.ShiftArmed = ShiftMode() != 0;
      break;
    case kPcr: g_via.pcr = byte; break;
    case kIfr: SetOrClear(g_via.ifr, byte); break;
    case kIer: SetOrClear(g_via.ier, byte); break;
  }
}

}  // namespace

int ViaInit() {
  g_via = {};
  g_via.ora = 0x79;
  g_via.ddra = 0x7F;
  g_via.orb = 0x87;
  g_via.ddrb = 0x87;
  g_steps_done = TimeBaseViaSteps();
  TimeBaseScheduleChanged();
  return 0;
}

void ViaReset() { ViaInit(); }

void ViaCatchUp() { CatchUpTo(TimeBaseViaSteps()); }

uint32_t ViaReadByte(uint32_t offset) {
  if (offset & kOddOffset) return 0;
  ViaCatchUp();
  return ReadRegister(RegisterAt(offset));
}

void ViaWriteByte(uint32_t offset, uint32_t value) {
  if (offset & kOddOffset) return;
  ViaCatchUp();
  WriteRegister(RegisterAt(offset), value);
  // A write may bring the next interrupting step closer.
  TimeBaseScheduleChanged();
}

uint32_t ViaReadWord(uint32_t) { return 0; }
uint32_t ViaReadLong(uint32_t) { return 0; }
void ViaWriteWord(uint32_t, uint32_t) {}
void ViaWriteLong(uint32_t, uint32_t) {}

void ViaStep() {
  const uint64_t step = TimeBaseViaSteps();
  if (step <= g_steps_done) return;  // already run
  CatchUpTo(step - 1);
  StepOnce();
  g_steps_done = step;
}

void ViaRaiseInterrupt(ViaSource source) {
  if (source >= kViaSourceCount) return;
  ViaCatchUp();
  const uint8_t flag = ViaFlagOf(source);
  if (g_via.ier & flag) g_via.ifr |= static_cast<uint8_t>(kIfrAny | flag);
  // Also for a source that is not enabled: a bit 7 left set is delivered again at every raise.
  CheckAcceptance();
  TimeBaseScheduleChanged();
}

uint64_t ViaNextEventStep() {
  ViaCatchUp();
  const uint64_t now = g_steps_done;
  uint64_t next = kViaNoEvent;
  if (g_via.ifr & kIfrTimers) return now + 1;  // the timer acceptance check runs at every step
  if (g_via.ShiftPending && g_via.ShiftDelay > 0) next = std::min<uint64_t>(next, now + g_via.ShiftDelay);
  if (g_via.Timer1Running && (g_via.ier & kIfrTimer1)) next = std::min<uint64_t>(next, now + StepsToZero(g_via.t1_counter));
  if (g_via.Timer2Running && (g_via.ier & kIfrTimer2)) next = std::min<uint64_t>(next, now + StepsToZero(g_via.t2_counter));
  return next;
}

const ViaRegisters& ViaState() {
  ViaCatchUp();
  return g_via;
}
