// The keyboard interrupt: scan codes in, hot keys acted on at once, key events recorded for the
// execution loop, which posts them into the guest's event queue between two instructions.
#include "host/keyboard_interrupt.h"

#include "base/configuration.h"
#include "cpu/m68k.h"
#include "host/host.h"
#include "host/pc.h"
#include "host/recorded_work.h"

namespace {

// Pairs the seven-bit scan code that follows an E0 prefix with the code this file uses for that
// key. E0 1D becomes 61h, so right Ctrl keeps its own KeyState and KeyMap slots apart from left
// Ctrl at 1Dh.
struct ExtendedKey {
  uint8_t scan;
  uint8_t code;
};

// Each code must stay below 80h, because it indexes KeyMap, which has 128 entries.
constexpr ExtendedKey kExtendedKeys[] = {
    {0x1C, 0x60}, {0x1D, 0x61}, {0x35, 0x62}, {0x37, 0x63}, {0x38, 0x64}, {0x46, 0x65}, {0x47, 0x66},
    {0x48, 0x67}, {0x49, 0x68}, {0x4B, 0x69}, {0x4D, 0x6A}, {0x4F, 0x6B}, {0x50, 0x6C}, {0x51, 0x6D},
    {0x52, 0x6E}, {0x53, 0x6F}, {0x5B, 0x7D}, {0x5C, 0x7E}, {0x5D, 0x7F},
};

struct ExtendedKeyTable {
  uint8_t codes[128];
};

// Scan codes without a pair keep the zero of the initializer and so land on code 0, whose KeyMap
// entry is FFFFh. An E0 2A, for instance, is not taken for the left Shift key.
constexpr ExtendedKeyTable BuildExtendedKeyMap() {
  ExtendedKeyTable table{};
  for (const ExtendedKey& key : kExtendedKeys) table.codes[key.scan] = key.code;
  return table;
}

constexpr ExtendedKeyTable kExtendedKeyTable = BuildExtendedKeyMap();

}  // namespace

const uint8_t (&ExtendedKeyMap)[128] = kExtendedKeyTable.codes;

// clang-format off
// Each key types what its cap says on a US keyboard. The grave-accent key, keypad * and keypad +
// carry the Macintosh key code of the main key with that character (` is key 32h, * the 8 key,
// + the = key), as the keypad digits do; the bracket keys are keys 21h and 1Eh.
const uint32_t KeyMap[128] = {
    /* 00 */ 0xFFFF, 0xFFFE, 0x1231, 0x1332, 0x1433, 0x1534, 0x1735, 0x1636,
    /* 08 */ 0x1A37, 0x1C38, 0x1939, 0x1D30, 0x1B2D, 0x183D, 0x3308, 0x3009,
    /* 10 */ 0x0C71, 0x0D77, 0x0E65, 0x0F72, 0x1174, 0x1079, 0x2075, 0x2269,
    /* 18 */ 0x1F6F, 0x2370, 0x215B, 0x1E5D, 0x490D, 0xFFFD, 0x0061, 0x0173,
    /* 20 */ 0x0264, 0x0366, 0x0567, 0x0468, 0x266A, 0x286B, 0x256C, 0x293B,
    /* 28 */ 0x2727, 0x3260, 0xFFFB, 0x2A5C, 0x067A, 0x0778, 0x0863, 0x0976,
    /* 30 */ 0x0B62, 0x2D6E, 0x2E6D, 0x2B2C, 0x2F2E, 0x2C2F, 0xFFFB, 0x1C2A,
    /* 38 */ 0xFFFC, 0x3120, 0xFFFA, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    /* 40 */ 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x1A37,
    /* 48 */ 0x1C38, 0x1939, 0x1B2D, 0x1534, 0x1735, 0x1636, 0x182B, 0x1231,
    /* 50 */ 0x1332, 0x1433, 0x1D30, 0x2F2E, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    /* 58 */ 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    /* 60 */ 0x490D, 0xFFFD, 0x2C2F, 0xFFFF, 0xFFFC, 0xFFFF, 0xFFFF, 0x4D1E,
    /* 68 */ 0xFFFF, 0x461C, 0x421D, 0xFFFF, 0x481F, 0xFFFF, 0xFFFF, 0xFFFF,
    /* 70 */ 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    /* 78 */ 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
};
// clang-format on

uint32_t KeyState[256];
// 0 when no sequence is open, 1 after an E0 byte, 2 to 6 while the bytes after an E1 are being
// swallowed.
uint32_t ScanPrefixState;
// 1 when the next Caps Lock press may toggle the lock, 0 from that press until the key's release,
// so that repeats do not toggle it again.
uint32_t CapsLockLatch = 1;
std::atomic<uint32_t> KeyboardHooked;

namespace {

constexpr uint8_t kPrefixExtended = 0xE0;
constexpr uint8_t kPrefixPause = 0xE1;
// E1 sets the state to 2 and each following byte adds one, so the fifth byte after it reaches 7
// and closes the sequence.
constexpr uint32_t kPauseSequenceEnd = 7;
constexpr uint8_t kCodeLeftCtrl = 0x1D, kCodeLeftShift = 0x2A, kCodeRightShift = 0x36, kCodeLeftAlt = 0x38,
                  kCodeCapsLock = 0x3A, kCodeRightCtrl = 0x61, kCodeRightAlt = 0x64;

// The Macintosh event numbers and, below them, the modifier bits of its event record.
constexpr uint16_t kWhatKeyDown = 3, kWhatKeyUp = 4, kWhatAutoKey = 5;
constexpr uint16_t kCommandModifier = 0x0100, kShiftModifier = 0x0200, kCapsLockModifier = 0x0400,
                   kOptionModifier = 0x0800;

// Meaningful only while KeyboardHooked is 1.
PcInterruptHandler g_saved_vector;
// The reset key restarts the machine once per press: not again on its repeats or its release.
bool g_reset_key_down;

// ---- Hot keys ------------------------------------------------------------------------------

void StopProcessor(uint32_t debugger_flag) {
  m68k_set_special_flags(m68k_sf_leave);
  DebuggerFlag = debugger_flag;
  m68k_quit_request = 1;
}

// Raises the flag only from zero, so a nonzero value already there is kept.
void DebuggerFlagOn() {
  if (DebuggerFlag.load() == 0) DebuggerFlag = 1;
}

void InsertDiskKey(int drive) {
  // Both 1 (the drive holds an image) and -1 (no such drive) end here; only an empty drive goes
  // on, and only once calibration has ended.
  if (HostOut.drive_has_image(drive) != 0 || TimeBaseCalibrated.load() == 0) return;
  DriveToMount = static_cast<uint32_t>(drive);
  StopProcessor(1);
}

void DebuggerKey() {
  if (TimeBaseCalibrated.load() != 0) StopProcessor(1);
}

void ShutDownKey() { StopProcessor(0); }

void InterruptKey() {
  DebuggerFlagOn();
  m68k_set_special_flags(m68k_sf_irq_now);
}

void ResetKey(bool pressed) {
  // The flag is updated on every call, before the return: a repeat finds it set and does nothing,
  // and the release clears it for the next press.
  const bool first_press = pressed && !g_reset_key_down;
  g_reset_key_down = pressed;
  if (!first_press) return;
  DebuggerFlagOn();
  RecordResetRequest();
}

// The eight hot keys in the order in which they are compared; only the first equal one acts.
void ActOnHotKey(uint32_t code, bool pressed) {
  const Configuration& c = Config;
  const uint16_t keys[] = {c.InsertDisk1, c.InsertDisk2, c.InsertDisk3, c.InsertDisk4,
                           c.Debugger,    c.ShutDown,    c.InterruptKey, c.ResetKey};
  int hit = 0;
  while (hit < 8 && keys[hit] != code) ++hit;
  // Indexes 0 to 3 are drives 1 to 4, and 8 means that nothing matched. Only the reset key is told
  // whether the key went down or up.
  switch (hit) {
    case 0: case 1: case 2: case 3: InsertDiskKey(hit + 1); break;
    case 4: DebuggerKey(); break;
    case 5: ShutDownKey(); break;
    case 6: InterruptKey(); break;
    case 7: ResetKey(pressed); break;
    default: break;
  }
}

// ---- Key events ----------------------------------------------------------------------------

bool Down(uint32_t code) { return KeyState[code] != 0; }

// Whether the key that a CommandKey or OptionKey choice names is down.
bool ModifierChoiceDown(uint16_t choice) {
  switch (choice) {
    case 0: return Down(kCodeLeftAlt) || Down(kCodeRightAlt);
    case 1: return Down(kCodeLeftAlt);
    case 2: return Down(kCodeRightAlt);
    case 3: return Down(kCodeLeftCtrl) || Down(kCodeRightCtrl);
    case 4: return Down(kCodeLeftCtrl);
    case 5: return Down(kCodeRightCtrl);
    // A choice outside 0 to 5 names no key, so its modifier is never set.
    default: return false;
  }
}

bool IsLowerCaseLetter(uint32_t c) { return c >= 0x61 && c <= 0x7A; }

// The US keyboard's shifted characters of the keys that are not letters.
uint32_t Shifted(uint32_t c) {
  static const uint8_t kDigits[10] = {0x29, 0x21, 0x40, 0x23, 0x24, 0x25, 0x5E, 0x26, 0x2A, 0x28};
  // The table is indexed by the digit's value: 32h, the character 2, gives entry 2, 40h, which is
  // @.
  if (c >= 0x30 && c <= 0x39) return kDigits[c - 0x30];
  switch (c) {
    case 0x27: return 0x22;
    case 0x2C: return 0x3C;
    case 0x2D: return 0x5F;
    case 0x2E: return 0x3E;
    case 0x2F: return 0x3F;
    case 0x3B: return 0x3A;
    case 0x3D: return 0x2B;
    case 0x5B: return 0x7B;
    case 0x5C: return 0x7C;
    case 0x5D: return 0x7D;
    case 0x60: return 0x7E;
    default: return c;
  }
}

// The entry holds the key code in its high byte and the unshifted character in its low byte. With
// Shift down, 0061h goes out as 0041h: key code 0, character A.
void RecordKeyEvent(uint32_t entry, uint32_t state) {
  uint16_t modifiers = 0;
  uint32_t key_code = entry & 0xFF00;
  uint32_t character = entry & 0xFF;
  if (ModifierChoiceDown(Config.CommandKey)) modifiers |= kCommandModifier;
  if (Down(kCodeCapsLock)) {
    modifiers |= kCapsLockModifier;
    // Caps Lock raises letters only. With Shift down as well, the letter is already a capital
    // below, and Shifted returns it unchanged.
    if (IsLowerCaseLetter(character)) character -= 0x20;
  }
  if (Down(kCodeLeftShift) || Down(kCodeRightShift)) {
    modifiers |= kShiftModifier;
    character = IsLowerCaseLetter(character) ? character - 0x20 : Shifted(character);
  }
  if (ModifierChoiceDown(Config.OptionKey)) modifiers |= kOptionModifier;
  const uint16_t what = state == 1 ? kWhatKeyDown : state == 0 ? kWhatKeyUp : kWhatAutoKey;
  QueueKeyEvent({what, key_code | character, modifiers});
}

}  // namespace

int InstallKeyboardHandler() {
  // A second installation would save this handler as the old vector, and removal would then put it
  // back instead of the original.
  if (KeyboardHooked.load()) return 1;
  g_saved_vector = PcGetKeyboardVector();
  // Cleared before the vector is set, since the handler reads and writes these states from its
  // first byte on.
  for (uint32_t& state : KeyState) state = 0;
  g_reset_key_down = false;
  PcSetKeyboardVector(KeyboardInterrupt);
  KeyboardHooked = 1;
  return 1;
}

void RemoveKeyboardHandler() {
  // The exchange lets only the first of repeated calls restore the vector.
  if (!KeyboardHooked.exchange(0)) return;
  PcSetKeyboardVector(g_saved_vector);
}

// Takes one byte per call and carries unfinished sequences over in ScanPrefixState. Each path must
// signal the end of interrupt exactly once, the prefix bytes' early returns included.
void KeyboardInterrupt() {
  const uint8_t byte = PcReadKeyboardPort();
  if (byte == kPrefixExtended) {
    ScanPrefixState = 1;
    return PcEndOfInterrupt();
  }
  if (ScanPrefixState > 1) {
    if (++ScanPrefixState == kPauseSequenceEnd) ScanPrefixState = 0;
    return PcEndOfInterrupt();
  }
  if (byte == kPrefixPause) {
    ScanPrefixState = 2;
    return PcEndOfInterrupt();
  }
  // The top bit marks a release: 9Eh is code 1Eh going up.
  bool pressed = (byte & 0x80) == 0;
  uint32_t code = byte & 0x7F;
  if (ScanPrefixState == 1) {
    code = ExtendedKeyMap[code];
    ScanPrefixState = 0;
  }
  // Hot keys are compared before KeyMap is consulted, so a key that types nothing can serve as
  // one. A hot key that does type is also recorded below.
  ActOnHotKey(code, pressed);
  PcEndOfInterrupt();

  const uint32_t entry = KeyMap[code];
  if (entry == kKeyNone) return;
  if (entry == kKeyCapsLock) {
    if (!pressed) {
      CapsLockLatch = 1;
      return;
    }
    if (CapsLockLatch == 0) return;
    // Makes a locking key out of a plain one: the first press sets the state to 1, its release
    // only rearms the latch, and the next press counts as a release and sets the state to 0.
    pressed = KeyState[code] == 0;
    CapsLockLatch = 0;
  }
  // A press of a key already down is a repeat, state 2; the first press is 1 and a release 0.
  const uint32_t state = !pressed ? 0 : KeyState[code] != 0 ? 2 : 1;
  KeyState[code] = state;
  // Tested after the state is stored, so that keys which post no event of their own still count as
  // held when RecordKeyEvent looks for modifiers.
  if (entry > kKeyMapLastEvent) return;
  RecordKeyEvent(entry, state);
}

// Polling first lets a close event act in the same pass. The close request is not cleared here, so
// later calls repeat the shutdown while the keyboard is hooked.
void PollHostInput() {
  PcDisplayPoll();
  if (PcDisplayCloseRequested() && KeyboardHooked.load()) ShutDownKey();
}
