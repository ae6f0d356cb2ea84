// The Macintosh keyboard model and the posting of key events into the guest's event queue.
#pragma once

#include <cstdint>

void PostMacEvent(uint16_t what, uint32_t message, uint16_t modifiers);
