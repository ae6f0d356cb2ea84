// Until the mouse is built nothing reaches the guest and the button reads as up.
#include "machine/mouse.h"

void MouseSetGuestPosition() {}

uint8_t MouseGetButtonLine() { return 1; }
void MouseSetButtonLine(uint8_t) {}
uint8_t MouseGetX2Line() { return 0; }
void MouseSetX2Line(uint8_t) {}
uint8_t MouseGetY2Line() { return 0; }
void MouseSetY2Line(uint8_t) {}
