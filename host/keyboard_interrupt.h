// The PC keyboard while the processor runs: its interrupt handler reads every scan code,
// recognises the hot keys and records every other key as a Macintosh key event.
#pragma once

#include <atomic>
#include <cstdint>

// Special entries of the key map; every entry above kKeyMapLastEvent posts no event.
constexpr uint32_t kKeyNone = 0xFFFF;  // no key: ignored entirely
constexpr uint32_t kKeyEsc = 0xFFFE;
constexpr uint32_t kKeyCtrl = 0xFFFD;
constexpr uint32_t kKeyAlt = 0xFFFC;
constexpr uint32_t kKeyShift = 0xFFFB;
constexpr uint32_t kKeyCapsLock = 0xFFFA;
constexpr uint32_t kKeyMapLastEvent = 0xFEFF;

// Key codes 0 to 127: an unprefixed scan code's low seven bits, or an E0h-prefixed one through
// ExtendedKeyMap (60h to 7Fh). KeyMap gives the Macintosh key code (bits 8-15) and character
// (bits 0-7) of each, or a special entry.
extern const uint8_t (&ExtendedKeyMap)[128];
extern const uint32_t KeyMap[128];

// 0 up, 1 pressed, 2 repeating; Caps Lock's entry holds the lock (1 on).
extern uint32_t KeyState[256];
extern uint32_t ScanPrefixState;  // 0, 1 after E0h, 2 to 6 inside the E1h sequence
extern uint32_t CapsLockLatch;    // 1: the next Caps Lock press toggles the lock
extern std::atomic<uint32_t> KeyboardHooked;

// Installed on every entry to graphics mode (which clears the key states), removed on every
// return to text mode; removing is safe in a signal handler.
int InstallKeyboardHandler();
void RemoveKeyboardHandler();
// The keyboard interrupt: one byte from the keyboard port.
void KeyboardInterrupt();

// Takes the window's pending input (see pc.h); a request to close the window while the
// processor runs acts as the shut-down key.
void PollHostInput();
