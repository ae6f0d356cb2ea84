// The display: the switch between the monitor's text console and the graphics mode that shows
// the guest, the copy of the guest screen made on every tick, and the two VIA lines that
// concern the screen.
#include <cstring>

#include "host/host.h"
#include "host/keyboard_interrupt.h"
#include "host/pc.h"
#include "memory/ram_rom.h"

std::atomic<uint32_t> GraphicsModeActive;
uint8_t ScreenPage = 1;

namespace {

constexpr uint32_t kMainScreenFromRamEnd = 0x5900;
constexpr uint32_t kAlternateScreenFromRamEnd = 0xD900;
constexpr uint32_t kGuestRows = 342;
constexpr uint32_t kGuestBytesPerRow = 64;
constexpr uint32_t kWordsPerRow = kGuestBytesPerRow / 4;
// The guest picture centred in the 640 x 480 screen: row 69, byte 8.
constexpr uint32_t kPictureOffset = (kPcScreenHeight - kGuestRows) / 2 * kPcBytesPerRow +
                                    (kPcBytesPerRow - kGuestBytesPerRow) / 2;
static_assert(kPictureOffset == 0x1598);

}  // namespace

// Before every run: the settings that the monitor may have changed are kept for the fatal end,
// and keys that the window still holds from the monitor's time go nowhere, as they would have
// then.
int EnterGraphicsMode() {
  KeepConfigForFatalEnd();
  PcSetVideoMode(kPcGraphicsMode);
  PcDisplaySayStopped(false);
  PcDisplayPoll();
  InstallKeyboardHandler();
  GraphicsModeActive = 1;
  return 1;
}

// Safe in a signal handler: the monitor's break handler and the fatal end call it.
void LeaveGraphicsMode() {
  if (!GraphicsModeActive.exchange(0)) return;
  PcSetVideoMode(kPcTextMode);
  PcDisplaySayStopped(true);
  RemoveKeyboardHandler();
  SetTextScreenLines(50);
}

// The text modes are the terminal's own, whose size the program leaves alone.
void SetTextScreenLines(int) {}

uint8_t ScreenGetPageLine() { return 0; }
void ScreenSetPageLine(uint8_t value) { ScreenPage = value; }
uint8_t ScreenGetHorizontalBlankLine() { return 0; }
void ScreenSetHorizontalBlankLine(uint8_t) {}

// Every bit inverted (a set guest bit is black, a set mode-11h bit lit), the words kept in the
// guest's byte order, which both formats share. The whole picture on every call.
void CopyScreenToVga() {
  const uint32_t from_end = ScreenPage == 1 ? kMainScreenFromRamEnd : kAlternateScreenFromRamEnd;
  if (!RamBase || RamSize < from_end) return;
  const uint8_t* source = RamHostAddress(RamSize - from_end);
  uint8_t* target = PcVideoMemory + kPictureOffset;
  for (uint32_t row = 0; row < kGuestRows; ++row) {
    for (uint32_t word = 0; word < kWordsPerRow; ++word) {
      uint32_t value;
      std::memcpy(&value, source + row * kGuestBytesPerRow + word * 4, 4);
      value = ~value;
      std::memcpy(target + row * kPcBytesPerRow + word * 4, &value, 4);
    }
  }
  PcVideoMemoryWritten();
}
