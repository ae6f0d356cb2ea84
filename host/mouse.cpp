// The host mouse: the mouse driver's event routine keeps its position and buttons in three
// words that the time base and the mouse model read.
#include "host/host.h"
#include "host/pc.h"

std::atomic<int32_t> HostMouseX;
std::atomic<int32_t> HostMouseY;
std::atomic<uint32_t> HostMouseButtons;
std::atomic<uint32_t> MouseHooked;

int InstallMouseHandler() {
  if (MouseHooked.load()) return 1;
  if (!PcMouseReset()) HostSetUpFailure("Kelb: Mouse driver not present.\n");
  HostMouseButtons = 0;
  HostMouseY = 0;
  HostMouseX = 0;
  PcMouseSetEventRoutine(kPcMouseAllEvents, MouseCallback);
  MouseHooked = 1;
  return 1;
}

// Each word is one store; nothing else changes.
void MouseCallback(const PcMouseEvent& event) {
  HostMouseX = static_cast<int16_t>(event.x);
  HostMouseY = static_cast<int16_t>(event.y);
  HostMouseButtons = event.buttons & 7u;
}

// Safe in a signal handler: the fatal end calls it.
void RemoveMouseHandler() {
  if (!MouseHooked.exchange(0)) return;
  PcMouseSetEventRoutine(0, nullptr);
}
