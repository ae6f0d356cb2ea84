// The guest's screen buffers: the main one 0x5900 bytes below the end of guest RAM, the
// alternate one 0x8000 bytes below that.
#include "machine/screen.h"

#include "memory/ram_rom.h"

uint8_t ScreenPage = 1;

namespace {

constexpr uint32_t kMainScreenFromRamEnd = 0x5900;
constexpr uint32_t kAlternateScreenFromRamEnd = 0xD900;

const uint8_t* ScreenFromRamEnd(uint32_t from_end) {
  if (!RamBase || RamSize < from_end) return nullptr;
  return RamHostAddress(RamSize - from_end);
}

}  // namespace

uint8_t ScreenGetPageLine() { return 0; }
void ScreenSetPageLine(uint8_t value) { ScreenPage = value; }
uint8_t ScreenGetHorizontalBlankLine() { return 0; }
void ScreenSetHorizontalBlankLine(uint8_t) {}

const uint8_t* ShownScreen() {
  return ScreenFromRamEnd(ScreenPage == 1 ? kMainScreenFromRamEnd : kAlternateScreenFromRamEnd);
}
const uint8_t* MainScreen() { return ScreenFromRamEnd(kMainScreenFromRamEnd); }
