// Until the keyboard model is built no event reaches the guest.
#include "machine/keyboard.h"

void KeyboardCommand(uint8_t) {}
uint8_t KeyboardResponse() { return 0; }

void PostMacEvent(uint16_t, uint32_t, uint16_t) {}
