// The SCC, IWM and SCSI register models and the mouse, reached as the guest reaches them:
// through byte accesses to their areas of the Macintosh Plus memory map.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/host.h"
#include "machine/iwm.h"
#include "machine/mouse.h"
#include "machine/scc.h"
#include "machine/scsi.h"
#include "memory_fixture.h"

namespace {

// The SCC's registers as the guest addresses them: reads from the read side, writes to the
// write side; offset 0 is channel B's control register, 2 channel A's, 4 and 6 the data.
constexpr uint32_t kSccRead = 0x9FFFF8;
constexpr uint32_t kSccWrite = 0xBFFFF9;
constexpr uint32_t kControlB = 0;
constexpr uint32_t kControlA = 2;

uint32_t SccRead(uint32_t offset) { return ReadByte(kSccRead + offset); }
void SccWrite(uint32_t offset, uint32_t value) { WriteByte(kSccWrite + offset, value); }

class DeviceTest : public ::testing::Test {
 protected:
  DeviceTest() : memory_(0x100000) {
    SetOverlay(0);
    SccReset();
    IwmReset();
  }
  ~DeviceTest() override {
    SccReset();
    IwmReset();
    HostMouseX = 0;
    HostMouseY = 0;
    HostMouseButtons = 0;
  }

  MacMemory memory_;
};

// One access of a sequence, and what a read gives.
struct SccStep {
  bool write;
  uint32_t offset;
  uint32_t value;  // written, or expected from the read
};

struct SccCase {
  const char* name;
  std::vector<SccStep> steps;
  std::vector<std::pair<uint32_t, uint8_t>> write_registers;  // (channel + n, value) afterwards
};

constexpr uint32_t A(uint32_t n) { return kSccChannelA + n; }
constexpr uint32_t B(uint32_t n) { return kSccChannelB + n; }

TEST_F(DeviceTest, SccPointerAndRegisterPairs) {
  const SccCase cases[] = {
      {"ResetReadsTransmitBufferEmpty", {{false, kControlA, 0x04}, {false, kControlB, 0x04}}, {}},
      {"PointedReadRegisterThenRr0",
       {{true, kControlA, 0x0F}, {false, kControlA, 0x00}, {false, kControlA, 0x04}},
       {{A(15), 0x00}}},
      {"PointerWriteKeepsTheHighBits", {{true, kControlA, 0x29}}, {{A(9), 0x20}}},
      {"RegisterWriteReplacesThem", {{true, kControlA, 0x29}, {true, kControlA, 0x48}}, {{A(9), 0x48}}},
      {"ChannelBHasItsOwnRegisters",
       {{true, kControlB, 0x09}, {true, kControlB, 0xC0}},
       {{B(9), 0xC0}, {A(9), 0x00}}},
      {"OnePointerForBothChannels", {{true, kControlA, 0x0C}, {true, kControlB, 0x55}}, {{B(12), 0x55}, {A(12), 0x00}}},
      // A WR0 command of one byte leaves no register write pending: the pairs after it stay
      // pairs.
      {"OneByteCommandsKeepThePairsInStep",
       {{true, kControlA, 0x10}, {true, kControlA, 0x09}, {true, kControlA, 0x08},
        {true, kControlA, 0x30}, {true, kControlA, 0x0B}, {true, kControlA, 0x50}, {true, kControlB, 0x00},
        {true, kControlB, 0x03}, {true, kControlB, 0xC1}},
       {{A(0), 0x30}, {A(9), 0x08}, {A(11), 0x50}, {B(0), 0x00}, {B(3), 0xC1}}},
      {"ReadAfterAOneByteCommandGivesRr0", {{true, kControlA, 0x10}, {false, kControlA, 0x04}}, {{A(0), 0x10}}},
      {"DataRegistersReadZeroAndIgnoreWrites",
       {{true, 4, 0x09}, {true, 6, 0x09}, {false, 4, 0}, {false, 6, 0}, {true, kControlA, 0x09},
        {true, kControlA, 0x0A}},
       {{A(9), 0x0A}}},
      {"AnOddReadResetsEverything",
       {{true, kControlA, 0x09}, {true, kControlA, 0x08}, {true, kControlB, 0x05}, {false, 1, 0x00},
        {false, kControlA, 0x04}, {true, kControlA, 0x03}, {false, 7, 0x00}, {true, kControlA, 0x0A}},
       {{A(9), 0x00}, {B(5), 0x00}, {A(3), 0x00}, {A(10), 0x00}}},
  };
  for (const SccCase& c : cases) {
    SCOPED_TRACE(c.name);
    SccReset();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const SccStep& step = c.steps[i];
      SCOPED_TRACE(testing::Message() << "step " << i);
      if (step.write)
        SccWrite(step.offset, step.value);
      else
        EXPECT_EQ(SccRead(step.offset), step.value);
    }
    for (const auto& [index, value] : c.write_registers)
      EXPECT_EQ(SccRegisters[index + kSccWriteRegisters], value) << "register index " << index;
  }
}

TEST_F(DeviceTest, SccOnlyByteAccessesReachTheRegisters) {
  WriteWord(kSccWrite + kControlA, 0x0909);  // the decoder passes word and long writes to the model
  WriteLong(kSccWrite + kControlA, 0x09090909);
  EXPECT_EQ(SccPointerSet, 0);
  EXPECT_EQ(ReadWord(kSccRead + kControlA), 0u);
  EXPECT_EQ(ReadLong(kSccRead + kControlA), 0u);
  EXPECT_EQ(SccRead(kControlA), 0x04u);
  EXPECT_EQ(SccGetWaitReqLine(), 1);
}

TEST_F(DeviceTest, SccResetClearsEveryRegister) {
  std::memset(SccRegisters, 0x5A, sizeof SccRegisters);
  SccPointer = 7;
  SccPointerSet = 1;
  SccReset();
  std::vector<uint8_t> expected(64, 0);
  expected[A(0)] = 0x04;
  expected[B(0)] = 0x04;
  EXPECT_EQ(std::vector<uint8_t>(SccRegisters, SccRegisters + 64), expected);
  EXPECT_EQ(SccPointer, 0);
  EXPECT_EQ(SccPointerSet, 0);
}

// -- The mouse -----------------------------------------------------------------------------

constexpr uint32_t kMouseWords[] = {0x828, 0x82C, 0x830};
constexpr uint32_t kCrsrNew = 0x8CE;

void EnableSccMasterInterrupt() {
  SccWrite(kControlA, 0x09);
  SccWrite(kControlA, 0x08);
}

TEST_F(DeviceTest, TheMouseWaitsForTheSccMasterInterruptEnable) {
  HostMouseX = 100;
  HostMouseY = 50;
  const std::vector<uint8_t> before(RamBase, RamBase + RamSize);
  MouseSetGuestPosition();
  SccWrite(kControlA, 0x09);
  SccWrite(kControlA, 0xF7);  // every bit of WR9 but the master interrupt enable
  SccWrite(kControlB, 0x09);
  SccWrite(kControlB, 0x08);  // channel B's WR9 is not the one
  MouseSetGuestPosition();
  EXPECT_TRUE(std::vector<uint8_t>(RamBase, RamBase + RamSize) == before);

  EnableSccMasterInterrupt();
  MouseSetGuestPosition();
  for (uint32_t word : kMouseWords) EXPECT_EQ(ReadLong(word), 50u << 16 | 100u);
  EXPECT_EQ(ReadByte(kCrsrNew), 0xFFu);
  std::vector<uint8_t> after(RamBase, RamBase + RamSize);
  for (uint32_t word : kMouseWords) std::memcpy(after.data() + word, before.data() + word, 4);
  after[kCrsrNew] = before[kCrsrNew];
  EXPECT_TRUE(after == before);
}

struct MouseCase {
  int32_t x, y;
  uint32_t point;
};

TEST_F(DeviceTest, TheMousePointIsLimitedToTheScreen) {
  const MouseCase cases[] = {
      {0, 0, 0},
      {100, 200, 200u << 16 | 100},
      {511, 341, 341u << 16 | 511},
      {512, 342, 342u << 16 | 512},  // one beyond the last column and row passes
      {513, 343, 342u << 16 | 512},
      {600, 400, 342u << 16 | 512},
      {-1, -1, 342u << 16 | 512},
      {0x10005, 0x20003, 3u << 16 | 5},  // the host value is taken as 16 bits
  };
  EnableSccMasterInterrupt();
  for (const MouseCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    HostMouseX = c.x;
    HostMouseY = c.y;
    WriteByte(kCrsrNew, 0);
    MouseSetGuestPosition();
    for (uint32_t word : kMouseWords) EXPECT_EQ(ReadLong(word), c.point);
    EXPECT_EQ(ReadByte(kCrsrNew), 0xFFu);
  }
}

TEST_F(DeviceTest, TheMouseButtonLineIsLowWhileAButtonIsDown) {
  const std::pair<uint32_t, uint8_t> cases[] = {{0, 1}, {1, 0}, {2, 0}, {4, 0}, {7, 0}};
  for (const auto& [buttons, line] : cases) {
    HostMouseButtons = buttons;
    EXPECT_EQ(MouseGetButtonLine(), line) << buttons;
  }
  EXPECT_EQ(MouseGetX2Line(), 0);
  EXPECT_EQ(MouseGetY2Line(), 0);
}

// -- The IWM -------------------------------------------------------------------------------

// Register n of the IWM lies at 0xDFE1FF + 0x200 n.
uint32_t IwmAddress(uint32_t n) { return 0xDFE1FF + 0x200 * n; }
uint32_t IwmRead(uint32_t n) { return ReadByte(IwmAddress(n)); }
void IwmWrite(uint32_t n, uint32_t value) { WriteByte(IwmAddress(n), value); }

TEST_F(DeviceTest, IwmEveryAccessSwitchesOneLine) {
  for (const bool write : {false, true}) {
    SCOPED_TRACE(write ? "writes" : "reads");
    IwmReset();
    uint8_t lines = 0;
    // Set the lines one by one from CA0 up, then clear them in the same order.
    for (const uint32_t parity : {1u, 0u})
      for (uint32_t line = 0; line < 8; ++line) {
        const uint32_t n = line * 2 + parity;
        if (write)
          IwmWrite(n, 0x00);
        else
          IwmRead(n);
        lines = parity ? static_cast<uint8_t>(lines | 1u << line) : static_cast<uint8_t>(lines & ~(1u << line));
        EXPECT_EQ(IwmLines, lines) << "register " << n;
      }
  }
}

TEST_F(DeviceTest, IwmQ7AndQ6ChooseTheRegisterARead14Gives) {
  IwmWrite(15, 0x1F);  // ENABLE off: the mode register, then Q7 on
  EXPECT_EQ(IwmStatus, 0x1F);
  EXPECT_EQ(IwmMode, 0x1F);
  EXPECT_EQ(IwmLines, kIwmQ7);
  IwmRead(9);  // ENABLE on
  EXPECT_EQ(IwmStatus, 0x3F);
  IwmWrite(15, 0x05);  // ignored while ENABLE is on
  EXPECT_EQ(IwmStatus, 0x3F);
  EXPECT_EQ(IwmMode, 0x1F);

  struct Selection {
    uint32_t q7, q6;  // the registers that put Q7 and Q6 into place
    uint32_t value;
  };
  const Selection selections[] = {
      {14, 12, 0x00},  // Q7 off, Q6 off: data
      {14, 13, 0x3F},  // Q7 off, Q6 on: status
      {15, 12, 0x00},  // Q7 on, Q6 off: handshake
      {15, 13, 0x00},  // both on: 0
  };
  for (const Selection& s : selections) {
    SCOPED_TRACE(testing::Message() << s.q7 << " " << s.q6);
    IwmRead(s.q7);  // a read of register 15 switches Q7 on without writing the mode
    IwmRead(s.q6);
    EXPECT_EQ(IwmRead(14), s.value);
    EXPECT_FALSE(IwmLines & kIwmQ7);
    EXPECT_EQ(IwmStatus, 0x3F);
  }
  IwmRead(8);  // ENABLE off clears the status bit
  EXPECT_EQ(IwmStatus, 0x1F);
  EXPECT_EQ(IwmRead(13), 0u);  // only register 14 reads a register
}

TEST_F(DeviceTest, IwmOddAddressesAndWideAccessesDoNothing) {
  IwmRead(13);
  IwmWrite(9, 0);
  const uint8_t lines = IwmLines;
  EXPECT_EQ(ReadByte(IwmAddress(13) + 1), 0u);  // offset 0x1A01
  WriteByte(IwmAddress(7) + 1, 0xFF);
  EXPECT_EQ(ReadWord(IwmAddress(14) - 1), 0u);
  EXPECT_EQ(ReadLong(IwmAddress(14) - 1), 0u);
  WriteWord(IwmAddress(15) - 1, 0x1F1F);
  WriteLong(IwmAddress(15) - 1, 0x1F1F1F1F);
  EXPECT_EQ(IwmLines, lines);
  // The registers repeat every 8 KB across the area.
  ReadByte(IwmAddress(15) - 0x2000);
  EXPECT_EQ(IwmLines, lines | kIwmQ7);
  EXPECT_EQ(ReadByte(0xC01DFF), 0u);     // register 14 with Q7 and Q6 on
  EXPECT_EQ(ReadByte(0xC01DFF), 0x20u);  // Q7 now off, Q6 on: the status register (ENABLE on)
}

TEST_F(DeviceTest, IwmResetKeepsTheHeadSelectLine) {
  IwmSetHeadSelectLine(1);
  IwmWrite(15, 0x0A);
  IwmRead(9);
  IwmReset();
  EXPECT_EQ(IwmHeadSelect, 1);
  EXPECT_EQ(IwmLines, 0);
  EXPECT_EQ(IwmStatus, 0);
  EXPECT_EQ(IwmMode, 0);
  EXPECT_EQ(IwmGetHeadSelectLine(), 0);
  IwmSetHeadSelectLine(0);
  EXPECT_EQ(IwmHeadSelect, 0);
}

// -- The SCSI area --------------------------------------------------------------------------

TEST_F(DeviceTest, EveryScsiAccessReadsZero) {
  for (uint32_t address : {0x580000u, 0x580001u, 0x580070u, 0x5FFFFEu, 0x5FFFFFu, 0x12580010u}) {
    SCOPED_TRACE(testing::Message() << std::hex << address);
    WriteByte(address, 0xFF);
    WriteWord(address & ~1u, 0xFFFF);
    WriteLong(address & ~1u, 0xFFFFFFFF);
    EXPECT_EQ(ReadByte(address), 0u);
    EXPECT_EQ(ReadWord(address & ~1u), 0u);
    EXPECT_EQ(ReadLong(address & ~1u), 0u);
  }
  EXPECT_EQ(ScsiInit(), 0);
}

}  // namespace
