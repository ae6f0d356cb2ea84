// The mouse: the host position written into the guest's low-memory mouse words on every tick,
// and the button on a line of the VIA's port B.
#pragma once

#include <cstdint>

void MouseSetGuestPosition();

uint8_t MouseGetButtonLine();
void MouseSetButtonLine(uint8_t value);
uint8_t MouseGetX2Line();
void MouseSetX2Line(uint8_t value);
uint8_t MouseGetY2Line();
void MouseSetY2Line(uint8_t value);
