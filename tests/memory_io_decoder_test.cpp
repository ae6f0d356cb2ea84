// The I/O decoder: which device operation every access to a device area reaches, with which
// register offset and value, and the interrupt-acknowledge exception at the top of the map.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "memory_fixture.h"

namespace {

enum class Op { kReadLong, kReadWord, kReadByte, kWriteLong, kWriteWord, kWriteByte };

struct DeviceCall {
  DeviceArea area;
  Op op;
  uint32_t offset;
  uint32_t value;  // the value written, 0 for reads
  bool operator==(const DeviceCall&) const = default;
};

std::vector<DeviceCall> g_calls;

// What every recording read operation answers: wider than any register, so that the cut to the
// access width shows.
constexpr uint32_t kRegisterValue = 0x8C4D2E1F;

template <DeviceArea A, Op O>
uint32_t RecordRead(uint32_t offset) {
  g_calls.push_back({A, O, offset, 0});
  return kRegisterValue;
}

template <DeviceArea A, Op O>
void RecordWrite(uint32_t offset, uint32_t value) {
  g_calls.push_back({A, O, offset, value});
}

template <DeviceArea A>
constexpr DeviceRegisters kRecording = {RecordRead<A, Op::kReadLong>,   RecordRead<A, Op::kReadWord>,
                                        RecordRead<A, Op::kReadByte>,   RecordWrite<A, Op::kWriteLong>,
                                        RecordWrite<A, Op::kWriteWord>, RecordWrite<A, Op::kWriteByte>};

// The Mac map with recording device operations in every area.
class IoDecoderTest : public ::testing::Test {
 protected:
  IoDecoderTest() : memory_(0x100000) {
    IoDevices[kScsiArea] = kRecording<kScsiArea>;
    IoDevices[kSccArea] = kRecording<kSccArea>;
    IoDevices[kViaArea] = kRecording<kViaArea>;
    IoDevices[kIwmArea] = kRecording<kIwmArea>;
    g_calls.clear();
  }
  ~IoDecoderTest() override { g_calls.clear(); }

  MacMemory memory_;
};

enum class Access { kRead, kWrite };

struct DecoderCase {
  uint32_t address;
  Access access;
  int bytes;
  bool reaches_device;
  DeviceArea area;
  uint32_t offset;
};

constexpr bool kReaches = true;
constexpr bool kNothing = false;

const DecoderCase kDecoderCases[] = {
    // SCSI: the offset from the area's start, every size reaching its own operation.
    {0x580000, Access::kRead, 1, kReaches, kScsiArea, 0x00000},
    {0x5FFFFF, Access::kRead, 1, kReaches, kScsiArea, 0x7FFFF},
    {0x580010, Access::kRead, 2, kReaches, kScsiArea, 0x00010},
    {0x5A0001, Access::kRead, 4, kReaches, kScsiArea, 0x20001},
    {0x580031, Access::kWrite, 1, kReaches, kScsiArea, 0x00031},
    {0x5C0000, Access::kWrite, 2, kReaches, kScsiArea, 0x40000},
    {0x5FFFFC, Access::kWrite, 4, kReaches, kScsiArea, 0x7FFFC},
    // SCC read side: reads only, every 8 bytes.
    {0x9FFFF8, Access::kRead, 1, kReaches, kSccArea, 0},
    {0x9FFFFE, Access::kRead, 1, kReaches, kSccArea, 6},
    {0x9FFFF9, Access::kRead, 1, kReaches, kSccArea, 1},
    {0x800003, Access::kRead, 1, kReaches, kSccArea, 3},
    {0x9FFFFA, Access::kRead, 2, kReaches, kSccArea, 2},
    {0x9FFFFC, Access::kRead, 4, kReaches, kSccArea, 4},
    {0x9FFFF8, Access::kWrite, 1, kNothing, kSccArea, 0},
    {0x9FFFFA, Access::kWrite, 2, kNothing, kSccArea, 0},
    {0x800000, Access::kWrite, 4, kNothing, kSccArea, 0},
    // SCC write side: writes only, the base one byte higher.
    {0xBFFFF9, Access::kWrite, 1, kReaches, kSccArea, 0},
    {0xBFFFFF, Access::kWrite, 1, kReaches, kSccArea, 6},
    {0xBFFFFB, Access::kWrite, 1, kReaches, kSccArea, 2},
    {0xA00000, Access::kWrite, 1, kReaches, kSccArea, 7},
    {0xBFFFFD, Access::kWrite, 2, kReaches, kSccArea, 4},
    {0xBFFFF9, Access::kWrite, 4, kReaches, kSccArea, 0},
    {0xBFFFF9, Access::kRead, 1, kNothing, kSccArea, 0},
    {0xBFFFFB, Access::kRead, 2, kNothing, kSccArea, 0},
    {0xA00000, Access::kRead, 4, kNothing, kSccArea, 0},
    // VIA: registers every 512 bytes from 0xEFE1FE, repeated every 8 KB.
    {0xEFE1FE, Access::kRead, 1, kReaches, kViaArea, 0x0000},
    {0xEFFFFE, Access::kRead, 1, kReaches, kViaArea, 0x1E00},
    {0xEFE1FF, Access::kRead, 1, kReaches, kViaArea, 0x0001},
    {0xE81FFE, Access::kRead, 1, kReaches, kViaArea, 0x1E00},
    {0xE80000, Access::kRead, 1, kReaches, kViaArea, 0x1E02},
    {0x12EFE1FE, Access::kRead, 1, kReaches, kViaArea, 0x0000},
    {0xEFE3FE, Access::kRead, 2, kReaches, kViaArea, 0x0200},
    {0xEFE1FE, Access::kRead, 4, kReaches, kViaArea, 0x0000},
    {0xEFE3FE, Access::kWrite, 1, kReaches, kViaArea, 0x0200},
    {0xFFEFFFFE, Access::kWrite, 1, kReaches, kViaArea, 0x1E00},
    {0xEFE5FE, Access::kWrite, 2, kReaches, kViaArea, 0x0400},
    {0xEFE1FE, Access::kWrite, 4, kReaches, kViaArea, 0x0000},
    // IWM: registers every 512 bytes from 0xDFE1FF.
    {0xDFE1FF, Access::kRead, 1, kReaches, kIwmArea, 0x0000},
    {0xDFFFFF, Access::kRead, 1, kReaches, kIwmArea, 0x1E00},
    {0xDFE1FE, Access::kRead, 1, kReaches, kIwmArea, 0x1FFF},
    {0xC00000, Access::kRead, 1, kReaches, kIwmArea, 0x1E01},
    {0xDFE3FF, Access::kRead, 2, kReaches, kIwmArea, 0x0200},
    {0xDFE1FF, Access::kRead, 4, kReaches, kIwmArea, 0x0000},
    {0xDFE5FF, Access::kWrite, 1, kReaches, kIwmArea, 0x0400},
    {0xDFE1FF, Access::kWrite, 2, kReaches, kIwmArea, 0x0000},
    {0xC01FFF, Access::kWrite, 4, kReaches, kIwmArea, 0x1E00},
    // The rest of the top page: no device.
    {0xFF0000, Access::kRead, 1, kNothing, kViaArea, 0},
    {0xFFFFEF, Access::kRead, 4, kNothing, kViaArea, 0},
    {0xFF8000, Access::kWrite, 1, kNothing, kViaArea, 0},
    {0xFFFFEE, Access::kWrite, 2, kNothing, kViaArea, 0},
};

constexpr uint32_t kWrittenValue = 0xA1B2C3D4;

Op OpFor(Access access, int bytes) {
  if (access == Access::kRead) return bytes == 4 ? Op::kReadLong : bytes == 2 ? Op::kReadWord : Op::kReadByte;
  return bytes == 4 ? Op::kWriteLong : bytes == 2 ? Op::kWriteWord : Op::kWriteByte;
}

uint32_t WidthMask(int bytes) { return bytes == 4 ? 0xFFFFFFFF : bytes == 2 ? 0xFFFF : 0xFF; }

uint32_t ReadOfSize(int bytes, uint32_t address) {
  return bytes == 4 ? ReadLong(address) : bytes == 2 ? ReadWord(address) : ReadByte(address);
}

void WriteOfSize(int bytes, uint32_t address, uint32_t value) {
  if (bytes == 4) WriteLong(address, value);
  else if (bytes == 2) WriteWord(address, value);
  else WriteByte(address, value);
}

TEST_F(IoDecoderTest, EveryAccessReachesItsDeviceOperationWithItsOffset) {
  for (bool overlay : {false, true}) {
    SetOverlay(overlay ? 1 : 0);
    for (const DecoderCase& c : kDecoderCases) {
      SCOPED_TRACE(testing::Message() << std::hex << "address 0x" << c.address << " size " << c.bytes
                                      << (c.access == Access::kRead ? " read" : " write") << " overlay " << overlay);
      g_calls.clear();
      std::vector<DeviceCall> expected;
      if (c.access == Access::kRead) {
        const uint32_t value = ReadOfSize(c.bytes, c.address);
        EXPECT_EQ(value, c.reaches_device ? kRegisterValue & WidthMask(c.bytes) : 0u);
        if (c.reaches_device) expected.push_back({c.area, OpFor(c.access, c.bytes), c.offset, 0});
      } else {
        WriteOfSize(c.bytes, c.address, kWrittenValue);
        if (c.reaches_device)
          expected.push_back({c.area, OpFor(c.access, c.bytes), c.offset, kWrittenValue & WidthMask(c.bytes)});
      }
      EXPECT_EQ(g_calls, expected);
    }
  }
}

// The decoder itself, called as the device pages' bank does: the device's result cut to the
// size, and the value cut for the byte and word operations.
TEST_F(IoDecoderTest, DecoderCutsValuesToTheAccessSize) {
  EXPECT_EQ(IoRead(0xEFE1FE, kAccessLong), kRegisterValue);
  EXPECT_EQ(IoRead(0xEFE1FE, kAccessWord), kRegisterValue & 0xFFFF);
  EXPECT_EQ(IoRead(0xEFE1FE, kAccessByte), kRegisterValue & 0xFF);
  IoWrite(0xEFE1FE, kAccessLong, kWrittenValue);
  IoWrite(0xEFE1FE, kAccessWord, kWrittenValue);
  IoWrite(0xEFE1FE, kAccessByte, kWrittenValue);
  const std::vector<DeviceCall> expected = {
      {kViaArea, Op::kReadLong, 0, 0},          {kViaArea, Op::kReadWord, 0, 0},
      {kViaArea, Op::kReadByte, 0, 0},          {kViaArea, Op::kWriteLong, 0, kWrittenValue},
      {kViaArea, Op::kWriteWord, 0, 0xC3D4},    {kViaArea, Op::kWriteByte, 0, 0xD4},
  };
  EXPECT_EQ(g_calls, expected);
}

// The installed device models come back: word and long accesses read 0, and so do these byte
// registers (an SCC data register, whose control registers read the transmit-buffer-empty bit,
// and the VIA at an odd offset, where it has none).
TEST_F(IoDecoderTest, RestoredModelsAnswerZero) {
  RestoreIoDevices();
  for (uint32_t address : {0x580000u, 0x9FFFFCu, 0xDFE1FFu, 0xEFE1FFu}) {
    EXPECT_EQ(ReadLong(address), 0u);
    EXPECT_EQ(ReadWord(address), 0u);
    EXPECT_EQ(ReadByte(address), 0u);
  }
  EXPECT_TRUE(g_calls.empty());
}

// The monitor's reads never reach a device.
TEST_F(IoDecoderTest, PeeksReadDeviceAreasAsZeroWithoutTheDecoder) {
  for (uint32_t address : {0x580000u, 0x9FFFF8u, 0xBFFFF9u, 0xDFE1FFu, 0xEFE1FEu, 0xFF0000u}) {
    EXPECT_EQ(PeekByte(address), 0u) << std::hex << address;
    EXPECT_EQ(PeekWord(address), 0u) << std::hex << address;
    EXPECT_EQ(PeekLong(address), 0u) << std::hex << address;
  }
  EXPECT_TRUE(g_calls.empty());
}

// The interrupt-acknowledge area: any access takes vector 24 + the interrupt mask, entered at
// once with the current PC as its return address; reads give 0.
class InterruptAcknowledgeTest : public IoDecoderTest {
 protected:
  InterruptAcknowledgeTest() {
    memory_.InstallVectorStops();
    SetOverlay(0);
  }

  void Prepare(uint32_t mask) {
    bench().SetSR(0x2000 | mask << 8);
    bench().A(7) = CpuBench::kSupervisorStack;
    bench().SetPC(CpuBench::kCodeOrigin);
  }

  // Checks that exactly one exception with the vector was entered from the code origin.
  void ExpectFrame(uint32_t vector, uint32_t sr_before) {
    EXPECT_EQ(bench().TakenVector(), static_cast<int>(vector));
    const uint32_t sp = CpuBench::kSupervisorStack - 8;
    EXPECT_EQ(bench().A(7), sp);
    EXPECT_EQ(ReadWord(sp), sr_before);
    EXPECT_EQ(ReadLong(sp + 2), CpuBench::kCodeOrigin);
    EXPECT_EQ(ReadWord(sp + 6), vector * 4);  // format 0
  }

  void ExpectNoException() {
    EXPECT_EQ(bench().PC(), CpuBench::kCodeOrigin);
    EXPECT_EQ(bench().A(7), CpuBench::kSupervisorStack);
  }

  CpuBench& bench() { return memory_.bench(); }
};

TEST_F(InterruptAcknowledgeTest, EveryAccessTakesTheVectorOfTheMask) {
  for (uint32_t address : {0xFFFFF0u, 0xFFFFF7u, 0xFFFFFFu, 0x12FFFFF8u}) {
    for (Access access : {Access::kRead, Access::kWrite}) {
      for (int bytes : {1, 2, 4}) {
        for (uint32_t mask = 0; mask < 8; ++mask) {
          SCOPED_TRACE(testing::Message() << std::hex << "address 0x" << address << " size " << bytes
                                          << (access == Access::kRead ? " read" : " write") << " mask " << mask);
          Prepare(mask);
          const uint32_t sr_before = bench().SR();
          if (access == Access::kRead) EXPECT_EQ(ReadOfSize(bytes, address), 0u);
          else WriteOfSize(bytes, address, kWrittenValue);
          ExpectFrame(24 + mask, sr_before);
          EXPECT_EQ(bench().SR() & 0x0700, mask << 8) << "the entry keeps the mask";
        }
      }
    }
  }
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(InterruptAcknowledgeTest, TheOverlayMapAcknowledgesToo) {
  SetOverlay(1);
  // The vectors come from the overlay ROM now: vector 26 points into the RAM window, and the
  // stack lies there too.
  constexpr uint32_t kWindow = 0x600000;
  StoreBig32(RomImage + 26 * 4, kWindow + CpuBench::kVectorStops + 26 * 4);
  Prepare(2);
  bench().A(7) = kWindow + CpuBench::kSupervisorStack;
  const uint32_t sr_before = bench().SR();
  EXPECT_EQ(ReadByte(0xFFFFFF), 0u);
  EXPECT_EQ(bench().PC(), kWindow + CpuBench::kVectorStops + 26 * 4);
  const uint32_t sp = CpuBench::kSupervisorStack - 8;
  EXPECT_EQ(bench().A(7), kWindow + sp);
  EXPECT_EQ(LoadBig16(RamBase + sp), sr_before);
  EXPECT_EQ(LoadBig32(RamBase + sp + 2), CpuBench::kCodeOrigin);
  EXPECT_EQ(LoadBig16(RamBase + sp + 6), 26u * 4);
}

TEST_F(InterruptAcknowledgeTest, BelowTheAreaAndThroughPeeksNothingIsTaken) {
  Prepare(2);
  EXPECT_EQ(ReadLong(0xFFFFEC), 0u);
  WriteByte(0xFFFFEF, 1);
  ExpectNoException();
  EXPECT_EQ(PeekByte(0xFFFFFF), 0u);
  EXPECT_EQ(PeekWord(0xFFFFFE), 0u);
  EXPECT_EQ(PeekLong(0xFFFFF0), 0u);
  ExpectNoException();
  EXPECT_EQ(ReadByte(0xFFFFFF), 0u);
  EXPECT_EQ(bench().TakenVector(), 26);
}

}  // namespace
