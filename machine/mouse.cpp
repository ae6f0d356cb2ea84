// The mouse: on every tick the host position goes straight into the guest's low-memory mouse
// words (no SCC interrupt is involved), and the button is a line of the VIA's port B.
#include "machine/mouse.h"

#include <algorithm>

#include "base/guest_screen.h"
#include "host/host.h"
#include "machine/scc.h"
#include "memory/memory.h"

namespace {

// The guest's mouse words.
constexpr uint32_t kMTemp = 0x828;
constexpr uint32_t kRawMouse = 0x82C;
constexpr uint32_t kMouse = 0x830;
constexpr uint32_t kCrsrNew = 0x8CE;

// One beyond the last row and column of the screen.
constexpr uint32_t kRowLimit = kGuestScreenHeight;
constexpr uint32_t kColumnLimit = kGuestScreenWidth;

// A negative host coordinate, large as an unsigned 16-bit value, becomes the limit.
uint32_t Limited(int32_t coordinate, uint32_t limit) {
  return std::min<uint32_t>(static_cast<uint16_t>(coordinate), limit);
}

}  // namespace

void MouseSetGuestPosition() {
  // Until the guest has set the SCC's master interrupt enable the mouse words are its own.
  if (!SccMasterInterruptEnabled()) return;
  const uint32_t y = Limited(HostMouseY.load(std::memory_order_relaxed), kRowLimit);
  const uint32_t x = Limited(HostMouseX.load(std::memory_order_relaxed), kColumnLimit);
  const uint32_t point = y << 16 | x;  // vertical in the high word
  WriteLong(kMTemp, point);
  WriteLong(kRawMouse, point);
  WriteLong(kMouse, point);
  WriteByte(kCrsrNew, 0xFF);  // the cursor must be redrawn
}

// The mouse switch is low while a button is down.
uint8_t MouseGetButtonLine() { return HostMouseButtons.load(std::memory_order_relaxed) == 0; }
void MouseSetButtonLine(uint8_t) {}
uint8_t MouseGetX2Line() { return 0; }
void MouseSetX2Line(uint8_t) {}
uint8_t MouseGetY2Line() { return 0; }
void MouseSetY2Line(uint8_t) {}
