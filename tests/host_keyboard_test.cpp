// The keyboard while the processor runs: the scan codes that the window's keys become, the
// keyboard interrupt's state machine, the key map for every key of a US keyboard, the modifiers,
// the hot keys and the bounded queue of recorded key events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/configuration.h"
#include "cpu/m68k.h"
#include "cpu_bench.h"
#include "floppy/disk_driver.h"
#include "host/host.h"
#include "host/keyboard_interrupt.h"
#include "host/pc.h"
#include "host/recorded_work.h"
#include "host/scan_codes.h"
#include "process_runner.h"
#include "shell/lifecycle.h"

namespace {

// USB usages of the keys that the tests press.
enum Usb : uint16_t {
  // The function keys have consecutive usages, as do the letters, so the tests reach a key by
  // adding to the first one: kUsbF1 + 8 is 0x42, F9.
  kUsbA = 0x04, kUsbZ = 0x1D, kUsb1 = 0x1E, kUsb8 = 0x25, kUsbEnter = 0x28, kUsbEsc = 0x29, kUsbTab = 0x2B,
  kUsbGrave = 0x35, kUsbCapsLock = 0x39, kUsbF1 = 0x3A, kUsbF12 = 0x45, kUsbPrintScreen = 0x46, kUsbPause = 0x48,
  kUsbHome = 0x4A, kUsbUp = 0x52, kUsbKeypadSlash = 0x54, kUsbKeypad7 = 0x5F, kUsbKeypad8 = 0x60,
  kUsbLeftCtrl = 0xE0, kUsbLeftShift = 0xE1, kUsbLeftAlt = 0xE2, kUsbRightCtrl = 0xE4, kUsbRightShift = 0xE5,
  kUsbRightAlt = 0xE6,
};

// The part of a recorded key event that the tests compare. The message holds the key code in bits
// 8 to 15 and the character in the low byte.
struct Event {
  uint16_t what;
  uint32_t message;
  uint16_t modifiers;
  bool operator==(const Event&) const = default;
};

// GoogleTest finds this by its name and argument type, and uses it to show events in failure
// messages instead of raw bytes.
void PrintTo(const Event& e, std::ostream* os) {
  *os << "{" << e.what << ", 0x" << std::hex << e.message << ", 0x" << e.modifiers << std::dec << "}";
}

// The Macintosh event numbers for key down, key up and auto-key.
constexpr uint16_t kDown = 3, kUp = 4, kAuto = 5;

// Everything that the recorded events left in the queue, oldest first; the queue is empty after.
std::vector<Event> TakeEvents() {
  std::vector<Event> events;
  // The two counters run on without being reduced to the queue's size; only the slot index takes
  // the remainder. The queue is empty when they are equal.
  for (uint32_t read = KeyEventQueue.read.load(); read != KeyEventQueue.write.load(); ++read) {
    const KeyEvent& e = KeyEventQueue.events[read % KeyEventRing::kCapacity];
    events.push_back({e.what, e.message, e.modifiers});
    // The slot is given back only after its event has been copied, so a writer cannot reuse it too
    // early.
    KeyEventQueue.read.store(read + 1);
  }
  return events;
}

// Feeds raw scan codes to the keyboard, for sequences that no single key would send.
void SendBytes(const std::vector<uint8_t>& bytes) {
  for (uint8_t byte : bytes) PcKeyboardSend(byte);
}

// Takes the same way as a key of the window: the usage becomes zero or more scan codes, which the
// keyboard receives one at a time. A transition without bytes, such as the release of Pause, sends
// nothing.
void Key(uint16_t usage, KeyTransition transition) {
  const ScanCodeBytes sent = ScanCodesForUsbKey(usage, transition);
  for (size_t i = 0; i < sent.count; ++i) PcKeyboardSend(sent.bytes[i]);
}
void Press(uint16_t usage) { Key(usage, KeyTransition::kPress); }
void Release(uint16_t usage) { Key(usage, KeyTransition::kRelease); }
void Stroke(uint16_t usage) {
  Press(usage);
  Release(usage);
}

class HostKeyboardTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallLayerHooks();  // the insert-disk keys ask the floppy driver about the drive
    saved_config_ = Config;
    Config.InsertDisk1 = 0x3B, Config.InsertDisk2 = 0x3C, Config.InsertDisk3 = 0x3D, Config.InsertDisk4 = 0x3E;
    Config.Debugger = 0x43, Config.ShutDown = 0x44, Config.InterruptKey = 0x57, Config.ResetKey = 0x58;
    Config.CommandKey = 0, Config.OptionKey = 3;
    ClearRunControl();
    ScanPrefixState = 0;
    CapsLockLatch = 1;
    InstallKeyboardHandler();
    TakeEvents();
  }
  void TearDown() override {
    RemoveKeyboardHandler();
    TakeEvents();
    ClearRunControl();
    Config = saved_config_;
  }
  static void ClearRunControl() {
    m68k_clear_special_flags(~0u);
    DebuggerFlag = 0;
    DriveToMount = 0;
    m68k_quit_request = 0;
    ResetRequested = 0;
    TimeBaseCalibrated = 0;
  }
  Configuration saved_config_;
};

// ---- What the window's keys send -------------------------------------------------------------

TEST(HostScanCodesTest, TheBytesOfEachKindOfKey) {
  struct Case {
    const char* name;
    uint16_t usage;
    KeyTransition transition;
    std::vector<uint8_t> bytes;
  };
  using enum KeyTransition;
  // A release is the press code with bit 7 set, so 0x1E becomes 0x9E, and an E0h prefix stays in
  // front. Pause sends its press and release together when it goes down, hence the empty release.
  // Print Screen wraps its code in a fake shift, which its release undoes in the reverse order.
  const Case cases[] = {
      {"letter press", kUsbA, kPress, {0x1E}},
      {"letter repeat", kUsbA, kRepeat, {0x1E}},
      {"letter release", kUsbA, kRelease, {0x9E}},
      {"right Ctrl press", kUsbRightCtrl, kPress, {0xE0, 0x1D}},
      {"right Ctrl release", kUsbRightCtrl, kRelease, {0xE0, 0x9D}},
      {"keypad slash", kUsbKeypadSlash, kPress, {0xE0, 0x35}},
      {"up arrow release", kUsbUp, kRelease, {0xE0, 0xC8}},
      {"F12", kUsbF12, kPress, {0x58}},
      {"Pause press", kUsbPause, kPress, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
      {"Pause release", kUsbPause, kRelease, {}},
      {"Pause repeat", kUsbPause, kRepeat, {}},
      {"Print Screen press", kUsbPrintScreen, kPress, {0xE0, 0x2A, 0xE0, 0x37}},
      {"Print Screen release", kUsbPrintScreen, kRelease, {0xE0, 0xB7, 0xE0, 0xAA}},
      {"no such key", 0x00, kPress, {}},
      {"a usage beyond the keyboard", 0x1234, kPress, {}},
  };
  for (const Case& c : cases) {
    const ScanCodeBytes sent = ScanCodesForUsbKey(c.usage, c.transition);
    // Only the first count bytes belong to the key, so only those are compared.
    EXPECT_EQ(std::vector<uint8_t>(sent.bytes, sent.bytes + sent.count), c.bytes) << c.name;
  }
}

// ---- The key map, through the whole chain: window key, scan codes, interrupt, event --------

struct CharacterKey {
  uint16_t usage;
  uint8_t key_code;
  char plain;
  char shifted;
};

// Every key of a US keyboard that types a character, with the character its cap shows
// unshifted and shifted; the keypad as with Num Lock on.
const CharacterKey kCharacterKeys[] = {
    {0x04, 0x00, 'a', 'A'}, {0x05, 0x0B, 'b', 'B'}, {0x06, 0x08, 'c', 'C'}, {0x07, 0x02, 'd', 'D'},
    {0x08, 0x0E, 'e', 'E'}, {0x09, 0x03, 'f', 'F'}, {0x0A, 0x05, 'g', 'G'}, {0x0B, 0x04, 'h', 'H'},
    {0x0C, 0x22, 'i', 'I'}, {0x0D, 0x26, 'j', 'J'}, {0x0E, 0x28, 'k', 'K'}, {0x0F, 0x25, 'l', 'L'},
    {0x10, 0x2E, 'm', 'M'}, {0x11, 0x2D, 'n', 'N'}, {0x12, 0x1F, 'o', 'O'}, {0x13, 0x23, 'p', 'P'},
    {0x14, 0x0C, 'q', 'Q'}, {0x15, 0x0F, 'r', 'R'}, {0x16, 0x01, 's', 'S'}, {0x17, 0x11, 't', 'T'},
    {0x18, 0x20, 'u', 'U'}, {0x19, 0x09, 'v', 'V'}, {0x1A, 0x0D, 'w', 'W'}, {0x1B, 0x07, 'x', 'X'},
    {0x1C, 0x10, 'y', 'Y'}, {0x1D, 0x06, 'z', 'Z'},
    {0x1E, 0x12, '1', '!'}, {0x1F, 0x13, '2', '@'}, {0x20, 0x14, '3', '#'}, {0x21, 0x15, '4', '$'},
    {0x22, 0x17, '5', '%'}, {0x23, 0x16, '6', '^'}, {0x24, 0x1A, '7', '&'}, {0x25, 0x1C, '8', '*'},
    {0x26, 0x19, '9', '('}, {0x27, 0x1D, '0', ')'},
    {0x2D, 0x1B, '-', '_'}, {0x2E, 0x18, '=', '+'}, {0x2F, 0x21, '[', '{'}, {0x30, 0x1E, ']', '}'},
    {0x31, 0x2A, '\\', '|'}, {0x33, 0x29, ';', ':'}, {0x34, 0x27, '\'', '"'}, {0x35, 0x32, '`', '~'},
    {0x36, 0x2B, ',', '<'}, {0x37, 0x2F, '.', '>'}, {0x38, 0x2C, '/', '?'},
    {0x28, 0x49, '\r', '\r'}, {0x2A, 0x33, '\b', '\b'}, {0x2B, 0x30, '\t', '\t'}, {0x2C, 0x31, ' ', ' '},
    // The keypad: digits and the operators carry the main key of their character.
    {0x54, 0x2C, '/', '?'}, {0x55, 0x1C, '*', '*'}, {0x56, 0x1B, '-', '_'}, {0x57, 0x18, '+', '+'},
    {0x58, 0x49, '\r', '\r'}, {0x59, 0x12, '1', '!'}, {0x5A, 0x13, '2', '@'}, {0x5B, 0x14, '3', '#'},
    {0x5C, 0x15, '4', '$'}, {0x5D, 0x17, '5', '%'}, {0x5E, 0x16, '6', '^'}, {0x5F, 0x1A, '7', '&'},
    {0x60, 0x1C, '8', '*'}, {0x61, 0x19, '9', '('}, {0x62, 0x1D, '0', ')'}, {0x63, 0x2F, '.', '>'},
    // The arrows, whose characters have no shifted form.
    {0x52, 0x4D, 0x1E, 0x1E}, {0x51, 0x48, 0x1F, 0x1F}, {0x50, 0x46, 0x1C, 0x1C}, {0x4F, 0x42, 0x1D, 0x1D},
};

// The cast to an unsigned byte keeps a character with its top bit set from spreading ones over the
// key code. Key code 0x2C with '/' gives 0x2C2F.
uint32_t Message(uint8_t key_code, char character) {
  return static_cast<uint32_t>(key_code) << 8 | static_cast<uint8_t>(character);
}

TEST_F(HostKeyboardTest, EveryCharacterKeyTypesWhatItsCapSays) {
  for (const CharacterKey& k : kCharacterKeys) {
    SCOPED_TRACE(testing::Message() << "usage 0x" << std::hex << k.usage);
    Stroke(k.usage);
    EXPECT_EQ(TakeEvents(), (std::vector<Event>{{kDown, Message(k.key_code, k.plain), 0},
                                                {kUp, Message(k.key_code, k.plain), 0}}));
    // Shift posts no event of its own, so the queue holds just the two events of the stroke, both
    // with the Shift modifier, 0x0200.
    Press(kUsbLeftShift);
    Stroke(k.usage);
    Release(kUsbLeftShift);
    EXPECT_EQ(TakeEvents(), (std::vector<Event>{{kDown, Message(k.key_code, k.shifted), 0x0200},
                                                {kUp, Message(k.key_code, k.shifted), 0x0200}}));
  }
}

TEST_F(HostKeyboardTest, EveryEntryCarriesASevenBitKeyCode) {
  for (uint32_t code = 0; code < 128; ++code) {
    // Values above kKeyMapLastEvent do not stand for an event, so their high byte is not a key
    // code.
    if (KeyMap[code] > kKeyMapLastEvent) continue;
    EXPECT_LT(KeyMap[code] >> 8, 0x80u) << code;
  }
}

TEST_F(HostKeyboardTest, KeysWithoutACharacterPostNothing) {
  // Esc, the function keys, Print Screen, Scroll Lock, Pause, the editing block, Num Lock, the
  // key that non-US keyboards have beside left Shift, the menu key and the Windows keys; and the
  // modifiers themselves.
  std::vector<uint16_t> keys = {kUsbEsc, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E,
                                0x53, 0x64, 0x65, 0xE3, 0xE7, kUsbLeftCtrl, kUsbLeftShift, kUsbLeftAlt,
                                kUsbRightCtrl, kUsbRightShift, kUsbRightAlt, kUsbCapsLock};
  // Some of the function keys are hot keys. F11 and F12 change the run control even here, where
  // the time base is not calibrated, but they must not reach the queue either.
  for (uint16_t f = kUsbF1; f <= kUsbF12; ++f) keys.push_back(f);
  for (uint16_t usage : keys) {
    Stroke(usage);
    EXPECT_EQ(TakeEvents(), std::vector<Event>{}) << std::hex << usage;
  }
}

TEST_F(HostKeyboardTest, KeysWithoutAnEntryKeepNoState) {
  Press(kUsbHome);
  Press(kUsbF1);
  // An extended key has its state at an index of its own and not at its second byte: right Alt
  // sends E0h 38h and is kept at 0x64.
  EXPECT_EQ(KeyState[0x66], 0u);  // Home
  EXPECT_EQ(KeyState[0x3B], 0u);  // F1
  Press(kUsbEsc);
  Press(kUsbLeftCtrl);
  Press(kUsbRightAlt);
  EXPECT_EQ(KeyState[0x01], 1u);
  EXPECT_EQ(KeyState[0x1D], 1u);
  EXPECT_EQ(KeyState[0x64], 1u);
  EXPECT_EQ(TakeEvents(), std::vector<Event>{});
}

// ---- The state machine ---------------------------------------------------------------------

TEST_F(HostKeyboardTest, PrefixesAndTheirSequences) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<Event> events;
  };
  // After E1h the next five bytes are dropped whatever they are. In the row of six E1h bytes the
  // first starts the sequence and the other five use it up, so 0x1E counts as a key again. If the
  // fake shift after E0h were taken for a real one, the letter in the second row would arrive as
  // 'A' with 0x0200.
  const Case cases[] = {
      {"keypad slash is the slash key", {0xE0, 0x35, 0xE0, 0xB5}, {{kDown, 0x2C2F, 0}, {kUp, 0x2C2F, 0}}},
      {"fake shifts do nothing", {0xE0, 0x2A, 0x1E, 0xE0, 0xAA}, {{kDown, 0x0061, 0}}},
      {"Pause's sequence posts nothing", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      {"after Pause keys go on", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x9E}, {{kUp, 0x0061, 0}}},
      {"an E1h inside the sequence is swallowed", {0xE1, 0xE1, 0xE1, 0xE1, 0xE1, 0xE1, 0x1E}, {{kDown, 0x0061, 0}}},
      {"an extended code without a key", {0xE0, 0x10, 0xE0, 0x90}, {}},
      {"keypad Enter", {0xE0, 0x1C}, {{kDown, 0x490D, 0}}},
      {"a make while down repeats", {0x1E, 0x1E, 0x1E, 0x9E}, {{kDown, 0x61, 0}, {kAuto, 0x61, 0}, {kAuto, 0x61, 0}, {kUp, 0x61, 0}}},
      {"a break of a key that is up", {0x9E}, {{kUp, 0x61, 0}}},
  };
  for (const Case& c : cases) {
    SendBytes(c.bytes);
    EXPECT_EQ(TakeEvents(), c.events) << c.name;
    // Zero means that no prefix is pending, so each case must end with its sequence complete.
    EXPECT_EQ(ScanPrefixState, 0u) << c.name;
    // Some cases leave the A key down. Without this the next press of it would count as a repeat
    // and post kAuto instead of kDown.
    KeyState[0x1E] = 0;
  }
}

TEST_F(HostKeyboardTest, CapsLockTogglesOncePerStroke) {
  Press(kUsbCapsLock);
  EXPECT_EQ(KeyState[0x3A], 1u);  // on
  // The lock changes on a press only if the key was released before, so the repeats of a held key
  // must not toggle it.
  Key(kUsbCapsLock, KeyTransition::kRepeat);
  Key(kUsbCapsLock, KeyTransition::kRepeat);
  EXPECT_EQ(KeyState[0x3A], 1u);  // holding it changes nothing
  Stroke(kUsbA);
  Release(kUsbCapsLock);
  EXPECT_EQ(KeyState[0x3A], 1u);  // the release keeps the lock
  Stroke(kUsbA);
  // The lock gives the capital letter and the modifier 0x0400, both while the key is held and
  // after its release.
  EXPECT_EQ(TakeEvents(), (std::vector<Event>{{kDown, 0x0041, 0x0400}, {kUp, 0x0041, 0x0400},
                                              {kDown, 0x0041, 0x0400}, {kUp, 0x0041, 0x0400}}));
  Stroke(kUsbCapsLock);
  EXPECT_EQ(KeyState[0x3A], 0u);  // the next stroke turns it off
  Stroke(kUsbA);
  Stroke(kUsb1);  // Caps Lock leaves the digits alone
  EXPECT_EQ(TakeEvents(), (std::vector<Event>{{kDown, 0x0061, 0}, {kUp, 0x0061, 0}, {kDown, 0x1231, 0}, {kUp, 0x1231, 0}}));
}

TEST_F(HostKeyboardTest, CapsLockAndShiftTogether) {
  Stroke(kUsbCapsLock);
  Press(kUsbRightShift);
  Stroke(kUsbA);
  Stroke(kUsb1);
  // The modifiers combine to 0x0200 | 0x0400 = 0x0600. Shift does not cancel the lock, so the
  // letter stays a capital, while the digit gives '!' because of Shift alone.
  EXPECT_EQ(TakeEvents(), (std::vector<Event>{{kDown, 0x0041, 0x0600}, {kUp, 0x0041, 0x0600},
                                              {kDown, 0x1221, 0x0600}, {kUp, 0x1221, 0x0600}}));
}

TEST_F(HostKeyboardTest, AReleaseWhileShiftIsHeldCarriesTheShiftedCharacter) {
  Press(kUsb8);
  Press(kUsbLeftShift);
  Release(kUsb8);
  // The character is worked out anew for the release and not remembered from the press: key code
  // 0x1C goes down as '8' (0x38) and comes up as '*' (0x2A).
  EXPECT_EQ(TakeEvents(), (std::vector<Event>{{kDown, 0x1C38, 0}, {kUp, 0x1C2A, 0x0200}}));
}

TEST_F(HostKeyboardTest, TheKeypadPostsWhatTheMainKeysDo) {
  Stroke(kUsbKeypad7);
  Press(kUsbLeftShift);
  Stroke(kUsbKeypad8);
  EXPECT_EQ(TakeEvents(), (std::vector<Event>{{kDown, 0x1A37, 0}, {kUp, 0x1A37, 0},
                                              {kDown, 0x1C2A, 0x0200}, {kUp, 0x1C2A, 0x0200}}));
}

TEST_F(HostKeyboardTest, InstallingClearsTheKeyStates) {
  Press(kUsbLeftShift);
  Stroke(kUsbCapsLock);
  // Shift is still held and the lock still on at this point, so the plain 'z' below shows that
  // installing the handler forgets both.
  RemoveKeyboardHandler();
  InstallKeyboardHandler();
  Stroke(kUsbZ);  // neither Shift nor the lock survives a visit to the monitor
  EXPECT_EQ(TakeEvents(), (std::vector<Event>{{kDown, 0x067A, 0}, {kUp, 0x067A, 0}}));
}

TEST_F(HostKeyboardTest, WithoutTheHandlerKeysGoNowhere) {
  RemoveKeyboardHandler();
  EXPECT_EQ(KeyboardHooked.load(), 0u);
  Stroke(kUsbA);
  // A hot key is ignored as well while the handler is out, which the check of ResetRequested
  // confirms.
  Press(kUsbF12);
  EXPECT_EQ(TakeEvents(), std::vector<Event>{});
  EXPECT_EQ(ResetRequested.load(), 0u);
  RemoveKeyboardHandler();  // twice does nothing
  EXPECT_EQ(InstallKeyboardHandler(), 1);
  EXPECT_EQ(InstallKeyboardHandler(), 1);  // already installed
  Stroke(kUsbA);
  // Two events and not four: the second install has not made the keys arrive twice.
  EXPECT_EQ(TakeEvents().size(), 2u);
}

// ---- Modifiers -------------------------------------------------------------------------------

TEST_F(HostKeyboardTest, CommandAndOptionFollowTheirChoices) {
  struct Case {
    uint16_t command_key, option_key;
    uint16_t held;
    uint16_t modifiers;
  };
  // In these cases 0 stands for either Alt key, 1 for the left and 2 for the right one; 3 stands
  // for either Ctrl key, 4 for the left and 5 for the right one. The value 9 matches no key, so
  // Alt then gives no modifier. Command is 0x0100 and Option 0x0800.
  const Case cases[] = {
      {0, 3, kUsbLeftAlt, 0x0100},   {0, 3, kUsbRightAlt, 0x0100}, {0, 3, kUsbLeftCtrl, 0x0800},
      {0, 3, kUsbRightCtrl, 0x0800}, {1, 3, kUsbLeftAlt, 0x0100},  {1, 3, kUsbRightAlt, 0},
      {2, 3, kUsbRightAlt, 0x0100},  {2, 3, kUsbLeftAlt, 0},       {5, 0, kUsbRightCtrl, 0x0100},
      {5, 0, kUsbLeftCtrl, 0},       {5, 0, kUsbLeftAlt, 0x0800},  {4, 2, kUsbLeftCtrl, 0x0100},
      {4, 2, kUsbRightAlt, 0x0800},  {3, 1, kUsbRightCtrl, 0x0100}, {3, 1, kUsbLeftAlt, 0x0800},
      {9, 9, kUsbLeftAlt, 0},
  };
  for (const Case& c : cases) {
    // The handler is already installed, so a new choice has to take effect with the next key and
    // without a new install.
    Config.CommandKey = c.command_key;
    Config.OptionKey = c.option_key;
    Press(c.held);
    Stroke(kUsbA);  // Option changes no character
    // The release belongs to the case: a modifier left down would show in the events of the next
    // one.
    Release(c.held);
    EXPECT_EQ(TakeEvents(), (std::vector<Event>{{kDown, 0x61, c.modifiers}, {kUp, 0x61, c.modifiers}}))
        << c.command_key << " " << c.option_key << " " << c.held;
  }
}

// ---- Hot keys ------------------------------------------------------------------------------

struct RunControl {
  // What a hot key can ask of the running machine, gathered in one value so that a test also
  // notices a request that should not be there.
  uint32_t leave, irq_now, debugger_flag, quit_request, drive_to_mount, reset_requested;
  bool operator==(const RunControl&) const = default;
};

void PrintTo(const RunControl& r, std::ostream* os) {
  *os << "{leave " << r.leave << ", irq_now " << r.irq_now << ", debugger " << r.debugger_flag << ", quit "
      << r.quit_request << ", drive " << r.drive_to_mount << ", reset " << r.reset_requested << "}";
}

RunControl CurrentRunControl() {
  // The comparisons reduce each flag bit to 0 or 1, whatever its position in the word.
  return {(m68k_special_flags() & m68k_sf_leave) != 0, (m68k_special_flags() & m68k_sf_irq_now) != 0,
          DebuggerFlag.load(), m68k_quit_request.load(), DriveToMount.load(), ResetRequested.load()};
}

TEST_F(HostKeyboardTest, HotKeys) {
  struct Case {
    const char* name;
    uint16_t usage;
    bool calibrated;
    uint32_t debugger_flag;
    KeyTransition transition;
    RunControl after;
  };
  using enum KeyTransition;
  const uint16_t f1 = kUsbF1, f3 = kUsbF1 + 2, f9 = kUsbF1 + 8, f10 = kUsbF1 + 9, f11 = kUsbF1 + 10, f12 = kUsbF12;
  // The last column is leave, irq_now, debugger flag, quit, drive, reset. Insert-disk and monitor
  // keys need a calibrated time base; shut down, interrupt and reset do not. Shut down differs
  // from monitor in the debugger flag, which it leaves at 0; its rows start with 1 to show that it
  // clears it.
  const Case cases[] = {
      {"insert disk 1 before calibration", f1, false, 0, kPress, {0, 0, 0, 0, 0, 0}},
      {"insert disk 1", f1, true, 0, kPress, {1, 0, 1, 1, 1, 0}},
      {"insert disk 3 on its release", f3, true, 0, kRelease, {1, 0, 1, 1, 3, 0}},
      {"monitor before calibration", f9, false, 0, kPress, {0, 0, 0, 0, 0, 0}},
      {"monitor", f9, true, 0, kPress, {1, 0, 1, 1, 0, 0}},
      {"monitor on a repeat", f9, true, 0, kRepeat, {1, 0, 1, 1, 0, 0}},
      {"shut down before calibration", f10, false, 1, kPress, {1, 0, 0, 1, 0, 0}},
      {"shut down on its release", f10, true, 1, kRelease, {1, 0, 0, 1, 0, 0}},
      {"interrupt", f11, false, 0, kPress, {0, 1, 1, 0, 0, 0}},
      {"interrupt with the monitor wanted already", f11, true, 1, kPress, {0, 1, 1, 0, 0, 0}},
      {"reset before calibration", f12, false, 0, kPress, {0, 0, 1, 0, 0, 1}},
      {"reset on its release alone does nothing", f12, true, 0, kRelease, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // This comes first because it would undo the calibration and the debugger flag that the case
    // sets next.
    ClearRunControl();
    TimeBaseCalibrated = c.calibrated ? 1 : 0;
    DebuggerFlag = c.debugger_flag;
    Key(c.usage, c.transition);
    EXPECT_EQ(CurrentRunControl(), c.after) << c.name;
    EXPECT_EQ(TakeEvents(), std::vector<Event>{}) << c.name;
  }
}

TEST_F(HostKeyboardTest, TheResetKeyRestartsOncePerPress) {
  const KeyTransition strokes[] = {KeyTransition::kPress, KeyTransition::kRepeat, KeyTransition::kRepeat,
                                   KeyTransition::kRelease, KeyTransition::kPress, KeyTransition::kRelease};
  // One entry for each stroke above: only a press that follows a release asks for a reset.
  const uint32_t requested[] = {1, 0, 0, 0, 1, 0};
  for (size_t i = 0; i < std::size(strokes); ++i) {
    Key(kUsbF12, strokes[i]);
    // The exchange clears the request while reading it, so each step sees only what its own stroke
    // asked for.
    EXPECT_EQ(ResetRequested.exchange(0), requested[i]) << i;
  }
  // A press that began before the handler was installed counts from the next press on.
  Press(kUsbF12);
  RemoveKeyboardHandler();
  InstallKeyboardHandler();
  // Drops the request of the first press, so the final check can only be met by the press after
  // the release.
  ResetRequested = 0;
  Release(kUsbF12);
  Press(kUsbF12);
  EXPECT_EQ(ResetRequested.load(), 1u);
}

// An insert-disk key does nothing for a drive that holds an image.
TEST_F(HostKeyboardTest, AnInsertDiskKeyForAFullDriveDoesNothing) {
  CpuBench bench;  // interrupts masked: the insertion posts no event through the guest
  TempDir dir;
  dir.Write("disk.img", std::string(800 * 1024, '\0'));
  // No guest opens the floppy driver in this test, so it is marked open by hand before the disk
  // goes in.
  FloppyDriverOpen = 1;
  DiskInsert(2, dir.File("disk.img").c_str());
  ASSERT_EQ(DriveHasImage(2), 1);
  TimeBaseCalibrated = 1;
  // F2 is the key of drive 2, which is full, so not even the request to leave the processor loop
  // may appear.
  Press(kUsbF1 + 1);
  EXPECT_EQ(CurrentRunControl(), (RunControl{0, 0, 0, 0, 0, 0}));
  Press(kUsbF1 + 2);  // drive 3 is empty
  EXPECT_EQ(CurrentRunControl(), (RunControl{1, 0, 1, 1, 3, 0}));
  // The drives are global and the fixture does not reset them, so the test has to empty the drive
  // and close the driver itself.
  DiskEject(2);
  FloppyDriverOpen = 0;
}

TEST_F(HostKeyboardTest, HotKeysFollowTheConfiguration) {
  // F2 and F9 trade their roles, so a handler with fixed keys would fail both checks below.
  Config.Debugger = 0x3C;     // F2
  Config.InsertDisk2 = 0x43;  // F9
  TimeBaseCalibrated = 1;
  Press(kUsbF1 + 1);
  EXPECT_EQ(CurrentRunControl(), (RunControl{1, 0, 1, 1, 0, 0}));
  ClearRunControl();
  // ClearRunControl has taken the calibration away, and an insert-disk key would do nothing
  // without it.
  TimeBaseCalibrated = 1;
  Press(kUsbF1 + 8);
  EXPECT_EQ(CurrentRunControl(), (RunControl{1, 0, 1, 1, 2, 0}));
}

// ---- The queue -----------------------------------------------------------------------------

TEST_F(HostKeyboardTest, AFullQueueKeepsTheOldestAndDropsTheNewest) {
  const uint16_t letters = 26;
  // Three rounds of 26 letters with two events each make 156, which must be more than the queue
  // can hold for the test to mean anything.
  for (int round = 0; round < 3; ++round)
    for (uint16_t i = 0; i < letters; ++i) Stroke(static_cast<uint16_t>(kUsbA + i));
  const std::vector<Event> events = TakeEvents();
  ASSERT_EQ(events.size(), KeyEventRing::kCapacity);
  for (size_t i = 0; i < events.size(); ++i) {
    // Each stroke fills two places, press and release. Event 5 belongs to stroke 5 / 2 = 2, the
    // letter 'c', and being odd it is the release. Had the oldest events been overwritten, the
    // sequence would not start at 'a'.
    const char letter = static_cast<char>('a' + (i / 2) % letters);
    EXPECT_EQ(events[i].message & 0xFF, static_cast<uint32_t>(letter)) << i;
    EXPECT_EQ(events[i].what, i % 2 ? kUp : kDown) << i;
  }
  // Room again once the queue has been emptied.
  Stroke(kUsbZ);
  EXPECT_EQ(TakeEvents().size(), 2u);
}

}  // namespace
