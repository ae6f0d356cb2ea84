// The display: graphics mode and back, and the screen copy against a pixel-by-pixel reference,
// over both screen pages and every RAM size.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/host.h"
#include "host/keyboard_interrupt.h"
#include "host/pc.h"
#include "machine/screen.h"
#include "memory_fixture.h"

namespace {

constexpr uint32_t kGuestWidth = 512, kGuestHeight = 342;

// The guest's pixel: 1 black.
int GuestPixel(const uint8_t* screen, uint32_t x, uint32_t y) { return (screen[y * 64 + x / 8] >> (7 - x % 8)) & 1; }
// The display's pixel: 1 lit.
int DisplayPixel(uint32_t x, uint32_t y) { return (PcVideoMemory[y * 80 + x / 8] >> (7 - x % 8)) & 1; }

uint8_t Sentinel(uint32_t offset) { return static_cast<uint8_t>(offset * 7 + 3); }

class HostVideoTest : public testing::Test {
 protected:
  void TearDown() override {
    LeaveGraphicsMode();
    ScreenPage = 1;
  }
};

// Every guest pixel inverted at its place in the centred picture, and nothing else of video
// memory touched.
void ExpectShownCentred(const uint8_t* screen) {
  for (uint32_t y = 0; y < 480; ++y) {
    for (uint32_t x = 0; x < 640; ++x) {
      const bool inside = x >= 64 && x < 64 + kGuestWidth && y >= 69 && y < 69 + kGuestHeight;
      if (inside) {
        ASSERT_EQ(DisplayPixel(x, y), 1 - GuestPixel(screen, x - 64, y - 69)) << x << "," << y;
      } else {
        ASSERT_EQ(PcVideoMemory[y * 80 + x / 8], Sentinel(y * 80 + x / 8)) << x << "," << y;
      }
    }
  }
  for (uint32_t offset = 480 * 80; offset < kPcVideoMemorySize; ++offset)
    ASSERT_EQ(PcVideoMemory[offset], Sentinel(offset)) << offset;
}

TEST_F(HostVideoTest, TheCopyShowsThePageInForceAtEveryRamSize) {
  for (uint32_t megabytes : {1u, 2u, 4u}) {
    MacMemory memory(megabytes << 20);
    uint8_t* main = memory.ram() + RamSize - 0x5900;
    uint8_t* alternate = memory.ram() + RamSize - 0xD900;
    struct Page {
      uint8_t line;
      const uint8_t* screen;
    };
    for (const Page& page : {Page{0, alternate}, Page{1, main}, Page{0, alternate}}) {
      SCOPED_TRACE(testing::Message() << megabytes << " MB, page line " << int{page.line});
      for (uint32_t i = 0; i < kPcVideoMemorySize; ++i) PcVideoMemory[i] = Sentinel(i);
      ScreenSetPageLine(page.line);
      CopyScreenToVga(ShownScreen());
      ExpectShownCentred(page.screen);
    }
    EXPECT_EQ(MainScreen(), main);
  }
}

// Without guest RAM there is no screen, and the copy of none touches nothing.
TEST_F(HostVideoTest, NoScreenCopiesNothing) {
  uint8_t* const ram = RamBase;
  RamBase = nullptr;
  EXPECT_EQ(ShownScreen(), nullptr);
  EXPECT_EQ(MainScreen(), nullptr);
  RamBase = ram;
  for (uint32_t i = 0; i < kPcVideoMemorySize; ++i) PcVideoMemory[i] = Sentinel(i);
  CopyScreenToVga(nullptr);
  for (uint32_t i = 0; i < kPcVideoMemorySize; ++i) ASSERT_EQ(PcVideoMemory[i], Sentinel(i)) << i;
}

TEST_F(HostVideoTest, AWhiteGuestScreenIsAWhiteRectangleOnADarkScreen) {
  const std::vector<uint8_t> white(21888, 0);
  EnterGraphicsMode();  // clears the display
  CopyScreenToVga(white.data());
  uint32_t lit = 0;
  for (uint32_t y = 0; y < 480; ++y)
    for (uint32_t x = 0; x < 640; ++x) {
      const bool inside = x >= 64 && x < 576 && y >= 69 && y < 411;
      EXPECT_EQ(DisplayPixel(x, y), inside ? 1 : 0) << x << "," << y;
      lit += static_cast<uint32_t>(DisplayPixel(x, y));
    }
  EXPECT_EQ(lit, kGuestWidth * kGuestHeight);
}

TEST_F(HostVideoTest, GraphicsModeHooksTheKeyboardAndTextModeUnhooksIt) {
  PcVideoMemory[100] = 0x55;
  EXPECT_EQ(EnterGraphicsMode(), 1);
  EXPECT_EQ(GraphicsModeActive.load(), 1u);
  EXPECT_EQ(PcGetVideoMode(), kPcGraphicsMode);
  EXPECT_EQ(KeyboardHooked.load(), 1u);
  EXPECT_EQ(PcVideoMemory[100], 0);  // the mode switch cleared the display
  EXPECT_EQ(EnterGraphicsMode(), 1);  // again, with the keyboard already hooked
  EXPECT_EQ(KeyboardHooked.load(), 1u);

  PcVideoMemory[100] = 0x55;
  LeaveGraphicsMode();
  EXPECT_EQ(GraphicsModeActive.load(), 0u);
  EXPECT_EQ(PcGetVideoMode(), kPcTextMode);
  EXPECT_EQ(KeyboardHooked.load(), 0u);
  EXPECT_EQ(PcVideoMemory[100], 0x55);  // the last picture stays

  // A second time does nothing: no mode switch, nothing unhooked.
  PcSetVideoMode(kPcGraphicsMode);
  InstallKeyboardHandler();
  LeaveGraphicsMode();
  EXPECT_EQ(PcGetVideoMode(), kPcGraphicsMode);
  EXPECT_EQ(KeyboardHooked.load(), 1u);
  RemoveKeyboardHandler();
  PcSetVideoMode(kPcTextMode);
}

}  // namespace
