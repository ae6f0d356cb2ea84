// Until the keyboard model is built no event reaches the guest.
#include "machine/keyboard.h"

void PostMacEvent(uint16_t, uint32_t, uint16_t) {}
