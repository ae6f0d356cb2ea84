// The mouse driver's event routine and the host's mouse words.
#include <gtest/gtest.h>

#include "host/host.h"
#include "host/pc.h"

namespace {

// Reports sent through PcMouseReport should reach HostMouseX, HostMouseY and HostMouseButtons
// while the handler is installed, and leave them alone once it is removed. These words are globals
// shared by the tests, so the fixture removes the handler after each of its tests, even a failed
// one. The last test does without the fixture, as its install ends the process.
class HostMouseTest : public testing::Test {
 protected:
  void TearDown() override { RemoveMouseHandler(); }
};

struct Words {
  int32_t x, y;
  uint32_t buttons;
  bool operator==(const Words&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Words.
void PrintTo(const Words& w, std::ostream* os) { *os << "{" << w.x << ", " << w.y << ", " << w.buttons << "}"; }

Words Current() { return {HostMouseX.load(), HostMouseY.load(), HostMouseButtons.load()}; }

TEST_F(HostMouseTest, TheEventRoutineKeepsTheDriversPositionAndButtons) {
  // Nonzero values, so that the zeros expected below can only come from the install.
  HostMouseX = 5, HostMouseY = 6, HostMouseButtons = 7;
  EXPECT_EQ(InstallMouseHandler(), 1);
  EXPECT_EQ(MouseHooked.load(), 1u);
  EXPECT_EQ(Current(), (Words{0, 0, 0}));
  struct Case {
    uint16_t causes, buttons, x, y;
    Words words;
  };
  // Order matters: the last row's result, where 0xFFFF becomes -1 and 0xFFF9 & 7 gives 1, is
  // expected again after the second install.
  const Case cases[] = {
      {kPcMouseMoved, 0, 100, 200, {100, 200, 0}},
      {kPcMouseLeftDown, 1, 100, 200, {100, 200, 1}},
      {kPcMouseRightDown, 3, 101, 201, {101, 201, 3}},
      {kPcMouseMiddleDown | kPcMouseMoved, 7, 511, 341, {511, 341, 7}},
      {kPcMouseLeftUp | kPcMouseRightUp | kPcMouseMiddleUp, 0, 511, 341, {511, 341, 0}},
      {kPcMouseMoved, 0xFFF9, 0xFFFF, 0x8000, {-1, -32768, 1}},  // signed positions, buttons & 7
  };
  for (const Case& c : cases) {
    PcMouseReport(c.causes, c.buttons, c.x, c.y);
    EXPECT_EQ(Current(), c.words) << c.causes;
  }
  EXPECT_EQ(InstallMouseHandler(), 1);  // already installed: the words stay
  EXPECT_EQ(Current(), (Words{-1, -32768, 1}));
}

TEST_F(HostMouseTest, RemovedTheWordsKeepTheirLastValues) {
  InstallMouseHandler();
  PcMouseReport(kPcMouseMoved, 2, 30, 40);
  RemoveMouseHandler();
  EXPECT_EQ(MouseHooked.load(), 0u);
  // Differs from the first report in all three words, so any update would show.
  PcMouseReport(kPcMouseMoved, 0, 300, 400);
  EXPECT_EQ(Current(), (Words{30, 40, 2}));
  RemoveMouseHandler();  // twice does nothing
}

void InstallWithoutADriver() {
  InstallExceptionHandler();
  EnterGraphicsMode();
  // Set only in the death test's child process, so other tests still find a driver.
  PcMouseDriverPresent = false;
  InstallMouseHandler();
}

TEST(HostMouseDeathTest, NoMouseDriverEndsTheProgramAfterItsMessage) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // The anchors ^ and $ make any additional error output fail the test.
  EXPECT_EXIT(InstallWithoutADriver(), testing::ExitedWithCode(1),
              "^Kelb: ExceptionHandler\\(\\) - engaged\\.\n"
              "Kelb: Mouse driver not present\\.\n"
              "Kelb: Fatal Exception: Sorry, Kelb cannot continue and will be terminated\\.\n$");
}

}  // namespace
