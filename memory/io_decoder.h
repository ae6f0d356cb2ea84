// Routes accesses to the Macintosh Plus device areas to the byte-wide device registers.
#pragma once

#include <cstdint>

enum AccessSize : uint32_t { kAccessLong = 0, kAccessWord = 1, kAccessByte = 2 };

// The address is the guest address reduced to 24 bits.
uint32_t IoRead(uint32_t address, uint32_t size);
void IoWrite(uint32_t address, uint32_t size, uint32_t value);
