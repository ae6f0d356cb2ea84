// The display: the switch between the monitor's text console and the graphics mode that shows
// the guest, and the copy of the guest screen made on every tick.
#include <cstring>

#include "host/host.h"
#include "host/keyboard_interrupt.h"
#include "host/pc.h"
#include "host/picture.h"

std::atomic<uint32_t> GraphicsModeActive;

namespace {

constexpr uint32_t kWordsPerRow = kGuestScreenBytesPerRow / 4;

}  // namespace

// Before every run: keys that the window still holds from the monitor's time go nowhere, as they
// would have then.
int EnterGraphicsMode() {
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

// Every bit inverted (a set guest bit is black, a set mode-11h bit lit), the words kept in the
// guest's byte order, which both formats share. The whole picture on every call.
void CopyScreenToVga(const uint8_t* screen) {
  if (!screen) return;
  uint8_t* target = PcVideoMemory + kPictureOffset;
  for (uint32_t row = 0; row < kGuestScreenHeight; ++row) {
    for (uint32_t word = 0; word < kWordsPerRow; ++word) {
      uint32_t value;
      std::memcpy(&value, screen + row * kGuestScreenBytesPerRow + word * 4, 4);
      value = ~value;
      std::memcpy(target + row * kPcBytesPerRow + word * 4, &value, 4);
    }
  }
  PcVideoMemoryWritten();
}
