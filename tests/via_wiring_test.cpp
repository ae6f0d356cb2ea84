// The VIA's port wiring: one line operation per bit of the right direction, bit 7 first, the
// devices behind the bits, and the sound lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/configuration.h"
#include "host/host.h"
#include "machine/screen.h"
#include "machine/via.h"
#include "machine/via_wiring.h"
#include "memory_fixture.h"
#include "time_base_bench.h"

namespace {

constexpr uint32_t kOrb = 0, kOra = 1, kDdrb = 2, kDdra = 3;

// Fake lines that note each call: "A5?" a read of port A bit 5, "B2=1" a write of 1 to port B
// bit 2. Inputs read as the bits of g_inputs.
std::vector<std::string> g_line_calls;
uint8_t g_inputs[2];

template <int kPort, int kBit>
uint8_t FakeGet() {
  g_line_calls.push_back(std::string(1, "AB"[kPort]) + std::to_string(kBit) + "?");
  return (g_inputs[kPort] >> kBit) & 1;
}

template <int kPort, int kBit>
void FakeSet(uint8_t value) {
  g_line_calls.push_back(std::string(1, "AB"[kPort]) + std::to_string(kBit) + "=" + std::to_string(value));
}

template <int kPort, int... kBits>
void InstallFakes(ViaLine (&lines)[8], std::integer_sequence<int, kBits...>) {
  ((lines[kBits] = {FakeGet<kPort, kBits>, FakeSet<kPort, kBits>}), ...);
}

class ViaWiringTest : public testing::Test {
 protected:
  ViaWiringTest() {
    InstallFakes<0>(ViaPortALines, std::make_integer_sequence<int, 8>());
    InstallFakes<1>(ViaPortBLines, std::make_integer_sequence<int, 8>());
    g_line_calls.clear();
    g_inputs[0] = g_inputs[1] = 0;
  }

  TimeBaseBench tb_;  // puts the wiring back
};

std::vector<std::string> ExpectedCalls(char port, uint8_t ddr, bool write, uint8_t value) {
  std::vector<std::string> calls;
  for (int bit = 7; bit >= 0; --bit) {
    const bool output = (ddr >> bit) & 1;
    if (write && output) calls.push_back(port + std::to_string(bit) + "=" + std::to_string((value >> bit) & 1));
    if (!write && !output) calls.push_back(port + std::to_string(bit) + "?");
  }
  return calls;
}

// Every direction byte, both ports, both ways: the calls and the bits gathered.
TEST_F(ViaWiringTest, OneCallPerBitOfTheRightDirectionBitSevenFirst) {
  for (int ddr = 0; ddr < 256; ++ddr) {
    SCOPED_TRACE(ddr);
    const uint8_t d = static_cast<uint8_t>(ddr);
    const uint8_t value = static_cast<uint8_t>(ddr * 37 + 11);
    g_inputs[0] = static_cast<uint8_t>(~ddr * 13);
    g_inputs[1] = static_cast<uint8_t>(ddr * 29 + 5);
    g_line_calls.clear();
    EXPECT_EQ(ViaGatherPortA(d), g_inputs[0] & ~d & 0xFF);
    EXPECT_EQ(g_line_calls, ExpectedCalls('A', d, false, 0));
    g_line_calls.clear();
    EXPECT_EQ(ViaGatherPortB(d), g_inputs[1] & ~d & 0xFF);
    EXPECT_EQ(g_line_calls, ExpectedCalls('B', d, false, 0));
    g_line_calls.clear();
    ViaDistributePortA(d, value);
    EXPECT_EQ(g_line_calls, ExpectedCalls('A', d, true, value));
    g_line_calls.clear();
    ViaDistributePortB(d, value);
    EXPECT_EQ(g_line_calls, ExpectedCalls('B', d, true, value));
  }
}

TEST_F(ViaWiringTest, PortReadsAndWritesThroughTheRegisters) {
  // Reset directions: DDRA = 0x7F, only the SCC's line is an input.
  g_inputs[0] = 0x80;
  EXPECT_EQ(tb_.Read(kOra) & 0x80, 0x80u);
  EXPECT_EQ(g_line_calls, std::vector<std::string>{"A7?"});
  g_line_calls.clear();
  tb_.Write(kOra, 0x00);
  EXPECT_EQ(g_line_calls, (std::vector<std::string>{"A6=0", "A5=0", "A4=0", "A3=0", "A2=0", "A1=0", "A0=0"}));
  // DDRB = 0x87: the mouse and screen lines are inputs.
  g_line_calls.clear();
  tb_.Read(kOrb);
  EXPECT_EQ(g_line_calls, (std::vector<std::string>{"B6?", "B5?", "B4?", "B3?"}));
  // A write that changes only bit 7 still hands every output bit over.
  tb_.Write(kOrb, 0x07);
  g_line_calls.clear();
  tb_.Write(kOrb, 0x87);
  EXPECT_EQ(g_line_calls, (std::vector<std::string>{"B7=1", "B2=1", "B1=1", "B0=1"}));
  // Writing a direction register calls nothing.
  g_line_calls.clear();
  tb_.Write(kDdra, 0x00);
  tb_.Write(kDdrb, 0xFF);
  EXPECT_TRUE(g_line_calls.empty());
}

TEST_F(ViaWiringTest, TheShiftRegisterReachesTheKeyboard) {
  tb_.keyboard_answer = 0x7B;
  EXPECT_EQ(ViaShiftInFromKeyboard(), 0x7B);
  ViaShiftOutToKeyboard(0x36);
  EXPECT_EQ(tb_.keyboard_commands, std::vector<uint8_t>{0x36});
}

TEST(ViaSoundLinesTest, LatchTheirValues) {
  TimeBaseBench tb;
  tb.Write(kOra, 0x47);  // the overlay stays off and the screen page at 1, as the bench has them
  EXPECT_EQ(SoundVolume, 7);
  tb.Write(kOra, 0x43);
  EXPECT_EQ(SoundVolume, 3);
  tb.Write(kOra, 0x48);
  EXPECT_EQ(SoundVolume, 0);
  EXPECT_EQ(SoundBufferSelect, 1);
  tb.Write(kDdrb, 0x80);
  tb.Write(kOrb, 0x80);
  EXPECT_EQ(SoundEnable, 1);
  tb.Write(kOrb, 0x00);
  EXPECT_EQ(SoundEnable, 0);
  ViaReset();  // no reset touches them
  EXPECT_EQ(SoundBufferSelect, 1);
  EXPECT_EQ(SoundGetPageLine() | SoundGetVolumeBit0() | SoundGetVolumeBit1() | SoundGetVolumeBit2() |
                SoundGetEnableLine(),
            0);
  SoundBufferSelect = 0;
}

// The wired devices: the overlay through the memory maps and the screen page.
TEST(ViaDevicesTest, OverlayAndScreenPageFollowPortA) {
  TimeBaseBench tb;
  MacMemory memory(1u << 20);  // after the bench, whose own maps it replaces
  ASSERT_EQ(OverlayOn, 1);
  tb.Write(kOra, 0x6F & ~0x10);  // overlay off, screen page 1
  EXPECT_EQ(OverlayOn, 0);
  EXPECT_EQ(ScreenPage, 1);
  EXPECT_EQ(ReadByte(0), memory.ram()[0]);  // RAM at 0 now
  tb.Write(kOra, 0x10);  // overlay on, screen page 0
  EXPECT_EQ(OverlayOn, 1);
  EXPECT_EQ(ScreenPage, 0);
  // Port A bit 4 and bit 6 read 0 as inputs, bit 7 (the SCC) 1.
  tb.Write(kDdra, 0x00);
  EXPECT_EQ(tb.Read(kOra) & 0xF0, 0x80u);
  ScreenPage = 1;
}

TEST(ViaDevicesTest, TheScreenLinesReadZero) {
  ScreenSetPageLine(1);
  EXPECT_EQ(ScreenGetPageLine(), 0);
  EXPECT_EQ(ScreenPage, 1);
  ScreenSetPageLine(0);
  EXPECT_EQ(ScreenPage, 0);
  ScreenSetHorizontalBlankLine(1);
  EXPECT_EQ(ScreenGetHorizontalBlankLine(), 0);
  ScreenPage = 1;
}

// Port B bit 3 is the mouse switch, low while a button is down; while the time base holds the
// button at start it wins over the host mouse at every read.
TEST(ViaDevicesTest, MouseButtonOnPortB) {
  TimeBaseBench tb;
  for (uint32_t buttons : {0u, 1u, 2u, 4u}) {
    HostMouseButtons = buttons;
    EXPECT_EQ(tb.Read(kOrb) & 0x08, buttons ? 0u : 0x08u) << buttons;
  }
  Config.SkipMemoryTest = 1;
  TickCount = 0;
  TimeBaseReset();
  tb.Instructions(1);
  HostMouseButtons = 0;  // the host mouse, after the hold was applied
  EXPECT_EQ(tb.Read(kOrb) & 0x08, 0u);
}

}  // namespace
