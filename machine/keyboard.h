// The Macintosh keyboard model and the posting of key events into the guest's event queue.
#pragma once

#include <cstdint>

// A command byte from the VIA's shift register, and the byte the keyboard presents back.
void KeyboardCommand(uint8_t byte);
uint8_t KeyboardResponse();

void PostMacEvent(uint16_t what, uint32_t message, uint16_t modifiers);
