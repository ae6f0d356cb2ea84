// The wiring of the VIA's port lines to the devices, the keyboard link of the shift register,
// the interrupt inputs and the sound lines.
#include "machine/via_wiring.h"

#include <algorithm>

#include "machine/iwm.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "machine/rtc.h"
#include "machine/scc.h"
#include "machine/screen.h"
#include "machine/time_base.h"
#include "machine/via.h"
#include "memory/memory.h"

uint8_t SoundBufferSelect;
uint8_t SoundVolume;
uint8_t SoundEnable;

namespace {

uint8_t OverlayLine() { return static_cast<uint8_t>(GetOverlayLine()); }
void SetOverlayLine(uint8_t value) { SetOverlay(value); }

// The time base holds the guest's button at start; it must win over the host mouse at every
// read, as it would had it been written just before the instruction.
uint8_t HeldMouseButtonLine() {
  ReapplyMouseButtonHold();
  return MouseGetButtonLine();
}

void SetVolumeBit(int bit, uint8_t value) {
  if (value)
    SoundVolume = static_cast<uint8_t>(SoundVolume | 1 << bit);
  else
    SoundVolume = static_cast<uint8_t>(SoundVolume & ~(1 << bit));
}

constexpr ViaLine kPortAWiring[8] = {
    {SoundGetVolumeBit0, SoundSetVolumeBit0},      // 0 sound volume bit 0
    {SoundGetVolumeBit1, SoundSetVolumeBit1},      // 1 sound volume bit 1
    {SoundGetVolumeBit2, SoundSetVolumeBit2},      // 2 sound volume bit 2
    {SoundGetPageLine, SoundSetPageLine},          // 3 alternate sound buffer
    {OverlayLine, SetOverlayLine},                 // 4 ROM overlay
    {IwmGetHeadSelectLine, IwmSetHeadSelectLine},  // 5 floppy head select
    {ScreenGetPageLine, ScreenSetPageLine},        // 6 screen buffer select
    {SccGetWaitReqLine, SccSetWaitReqLine},        // 7 SCC wait/request
};

constexpr ViaLine kPortBWiring[8] = {
    {RtcGetDataLine, RtcSetDataLine},                                  // 0 clock chip data
    {RtcGetClockLine, RtcSetClockLine},                                // 1 clock chip data clock
    {RtcGetEnableLine, RtcSetEnableLine},                              // 2 clock chip enable (0 enabled)
    {HeldMouseButtonLine, MouseSetButtonLine},                         // 3 mouse switch (0 pressed)
    {MouseGetX2Line, MouseSetX2Line},                                  // 4 mouse X2
    {MouseGetY2Line, MouseSetY2Line},                                  // 5 mouse Y2
    {ScreenGetHorizontalBlankLine, ScreenSetHorizontalBlankLine},      // 6 horizontal blanking
    {SoundGetEnableLine, SoundSetEnableLine},                          // 7 sound enable
};

constexpr ViaKeyboardLink kKeyboardLink = {KeyboardResponse, KeyboardCommand};

// Bit 7 first: the clock chip's enable and clock lines are stored before its data bit moves.
uint8_t Gather(const ViaLine (&lines)[8], uint8_t ddr) {
  uint8_t inputs = 0;
  for (int bit = 7; bit >= 0; --bit)
    if (!(ddr & 1 << bit)) inputs = static_cast<uint8_t>(inputs | (lines[bit].get() & 1) << bit);
  return inputs;
}

void Distribute(const ViaLine (&lines)[8], uint8_t ddr, uint8_t value) {
  for (int bit = 7; bit >= 0; --bit)
    if (ddr & 1 << bit) lines[bit].set((value >> bit) & 1);
}

}  // namespace

ViaLine ViaPortALines[8] = {kPortAWiring[0], kPortAWiring[1], kPortAWiring[2], kPortAWiring[3],
                            kPortAWiring[4], kPortAWiring[5], kPortAWiring[6], kPortAWiring[7]};
ViaLine ViaPortBLines[8] = {kPortBWiring[0], kPortBWiring[1], kPortBWiring[2], kPortBWiring[3],
                            kPortBWiring[4], kPortBWiring[5], kPortBWiring[6], kPortBWiring[7]};
ViaKeyboardLink ViaKeyboard = kKeyboardLink;

void RestoreViaWiring() {
  std::copy(std::begin(kPortAWiring), std::end(kPortAWiring), ViaPortALines);
  std::copy(std::begin(kPortBWiring), std::end(kPortBWiring), ViaPortBLines);
  ViaKeyboard = kKeyboardLink;
}

uint8_t ViaGatherPortA(uint8_t ddr) { return Gather(ViaPortALines, ddr); }
uint8_t ViaGatherPortB(uint8_t ddr) { return Gather(ViaPortBLines, ddr); }
void ViaDistributePortA(uint8_t ddr, uint8_t value) { Distribute(ViaPortALines, ddr, value); }
void ViaDistributePortB(uint8_t ddr, uint8_t value) { Distribute(ViaPortBLines, ddr, value); }

uint8_t ViaShiftInFromKeyboard() { return ViaKeyboard.shift_in(); }
void ViaShiftOutToKeyboard(uint8_t byte) { ViaKeyboard.shift_out(byte); }

void ViaInterruptSource(uint32_t source) {
  if (source < kViaSourceCount) ViaRaiseInterrupt(static_cast<ViaSource>(source));
}

uint8_t SoundGetPageLine() { return 0; }
void SoundSetPageLine(uint8_t value) { SoundBufferSelect = value; }
uint8_t SoundGetVolumeBit2() { return 0; }
void SoundSetVolumeBit2(uint8_t value) { SetVolumeBit(2, value); }
uint8_t SoundGetVolumeBit1() { return 0; }
void SoundSetVolumeBit1(uint8_t value) { SetVolumeBit(1, value); }
uint8_t SoundGetVolumeBit0() { return 0; }
void SoundSetVolumeBit0(uint8_t value) { SetVolumeBit(0, value); }
uint8_t SoundGetEnableLine() { return 0; }
void SoundSetEnableLine(uint8_t value) { SoundEnable = value; }
