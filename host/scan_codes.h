// What a PC keyboard sends for a key: the bytes of scan-code set 1 for each key of a US
// keyboard, the keys named by their USB usage (the key's position, whatever the layout).
#pragma once

#include <cstddef>
#include <cstdint>

enum class KeyTransition { kPress, kRepeat, kRelease };

struct ScanCodeBytes {
  uint8_t bytes[6];
  size_t count;
};

// The bytes the keyboard sends for the key's transition: a make code on a press and on each
// typematic repeat, a break code (the make with bit 7 set) on a release, each behind the E0h
// prefix for the keys of the extended set. Pause sends its six-byte sequence on the press only;
// Print Screen sends its fake shifts around the key. Nothing for a usage without a key here.
ScanCodeBytes ScanCodesForUsbKey(uint16_t usage, KeyTransition transition);
