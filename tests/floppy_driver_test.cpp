// The trap bridge and the replacement floppy driver in-process, over the Macintosh Plus memory
// map with the fixture ROM (tests/guest/rom/floppy_rom.s): its dispatcher serves the guest traps
// the driver calls, and its Device Manager routines send the driver its requests.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "floppy_fixture.h"
#include "shell/monitor.h"

namespace {

// A stand-in for an HFS volume: the master directory block's signature and volume name.
std::string FakeHfsImage() {
  std::string image(kDiskImageBytes, '\0');
  image[1024] = 'B';
  image[1025] = 'D';
  const std::string name = "\x07KelbVol";
  image.replace(1024 + 0x24, name.size(), name);
  return image;
}

// The four drives the whole fixture expects: stamped, HFS, stamped and read-only, missing.
struct FixtureImages {
  explicit FixtureImages(const TempDir& dir, const std::string& volume = FakeHfsImage()) : dir(dir) {
    dir.Write("one.img", StampedImage());
    dir.Write("two.img", volume);
    dir.Write("three.img", StampedImage());
    std::filesystem::permissions(dir.File("three.img"), std::filesystem::perms::owner_read);
    Config.DrivePath1 = dir.File("one.img");
    Config.DrivePath2 = dir.File("two.img");
    Config.DrivePath3 = dir.File("three.img");
    Config.DrivePath4 = dir.File("missing.img");
  }
  const TempDir& dir;
};

uint32_t Long(FloppyMachine&, uint32_t address) { return ReadLong(address); }

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class FloppyDriverTest : public testing::Test {
 protected:
  FloppyMachine machine_;
};

TEST_F(FloppyDriverTest, TheWholeFixturePasses) {
  FixtureImages images(machine_.dir());
  testing::internal::CaptureStderr();
  const std::string end = machine_.RunFixture();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(end, "all_passed");
  EXPECT_TRUE(machine_.dir().Read("one.img") == ImageAfterFixtureWrites());
  EXPECT_TRUE(machine_.dir().Read("two.img") == FakeHfsImage());
  EXPECT_TRUE(machine_.dir().Read("three.img") == StampedImage());
  const std::string missing = "Kelb: The disk image \"" + Config.DrivePath4 +
                              "\" could not be opened: No such file or directory.\n";
  const std::string locked = "Kelb: The disk image \"" + Config.DrivePath3 +
                             "\" is read-only: drive 3 holds it write-protected.\n";
  // Once at the first Open and once at the Open after the RESET.
  EXPECT_EQ(Count(err, missing), 2u) << err;
  EXPECT_EQ(Count(err, locked), 2u) << err;
  EXPECT_NE(err.find("Kelb: Loading Kelb.ROM...\n"), std::string::npos) << err;
}

// A tick may post the disk-inserted events between any two instructions, also while the guest is
// inside its own A-line dispatcher serving another trap: every bridged trap runs from its own
// word, so the guest's trap is neither run twice nor cut short.
TEST_F(FloppyDriverTest, TheWholeFixturePassesWithEventsPostedBeforeEveryInstruction) {
  FixtureImages images(machine_.dir());
  testing::internal::CaptureStderr();
  const std::string end = machine_.RunFixture(true);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(end, "all_passed");
  EXPECT_TRUE(machine_.dir().Read("one.img") == ImageAfterFixtureWrites());
  EXPECT_GT(Long(machine_, fixture::kEvents + 8), 100u);  // drive 3 stayed new for a while
  EXPECT_EQ(Long(machine_, fixture::kEventsOther), 0u);
}

TEST_F(FloppyDriverTest, OnlyTheLookupOfTheSonyDriverResourcePatches) {
  struct Case {
    const char* name;
    uint32_t type;
    std::string resource_name;
    bool patches;
  };
  const std::vector<Case> cases = {
      {"AnotherName", 0x44525652, "\x05.Sonx", false},
      {"AnotherLength", 0x44525652, "\x04.Son", false},
      {"LowerCase", 0x44525652, "\x05.sony", false},
      {"AnotherType", 0x434F4445, "\x05.Sony", false},
      {"TheDriver", 0x44525652, "\x05.Sony", true},
  };
  machine_.PrepareGuest();
  const uint32_t name_at = 0x3100;
  uint32_t lookups = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < c.resource_name.size(); ++i)
      WriteByte(name_at + static_cast<uint32_t>(i), static_cast<uint8_t>(c.resource_name[i]));
    m68k_dreg(1) = c.type;
    m68k_areg(1) = name_at;
    machine_.CallGuest("lookup");
    EXPECT_EQ(Long(machine_, fixture::kCountGetNamedResource), ++lookups);
    EXPECT_EQ(FloppyDriverPatched, c.patches ? 1u : 0u);
    EXPECT_EQ(ReadWord(machine_.Address("sony_driver") + 8), c.patches ? 0x18u : 0x30u);
  }
  EXPECT_EQ(m68k_dreg(0), machine_.Address("handle_sony"));
  EXPECT_EQ(RomWritable, 0u);
  // A later lookup goes through the guest's exception and patches nothing again.
  const uint32_t trampoline = TrapTrampoline;
  machine_.CallGuest("lookup_sony");
  EXPECT_EQ(Long(machine_, fixture::kCountGetNamedResource), lookups + 1);
  EXPECT_EQ(TrapTrampoline, trampoline);
}

TEST_F(FloppyDriverTest, TheHookServesOnlyTheStubsOfThePatchedDriver) {
  machine_.PrepareGuest();
  // Before the patch no stub exists, not even at guest address 0.
  WriteWord(0, 0x4AFC);
  machine_.bench().SetPC(0);
  EXPECT_EQ(DispatchDriverEntry(), 0);
  EXPECT_EQ(FloppyDriverOpen, 0u);
  machine_.CallGuest("lookup_sony");
  ASSERT_EQ(FloppyDriverPatched, 1u);
  machine_.bench().SetPC(0);
  EXPECT_EQ(DispatchDriverEntry(), 0);
  machine_.bench().SetPC(DriverStubs[4] + 2);  // the RTS behind the Close stub
  EXPECT_EQ(DispatchDriverEntry(), 0);
  // The Close stub: served, and back through its RTS.
  m68k_areg(0) = fixture::kParamBlock;
  m68k_areg(1) = fixture::kControlEntry;
  machine_.bench().SetPC(DriverStubs[4]);
  EXPECT_EQ(DispatchDriverEntry(), 1);
  EXPECT_EQ(m68k_get_program_counter(), DriverStubs[4] + 2);
  EXPECT_EQ(static_cast<int32_t>(m68k_dreg(0)), -24);
}

// The bridge plants its trap word in the patched driver, never at the PC: the guest's word there,
// its PC, its trace state and the ROM's protection are as before.
TEST_F(FloppyDriverTest, ABridgedTrapLeavesThePcItsWordAndTheTraceStateAsTheyWere) {
  machine_.PrepareGuest();
  machine_.CallGuest("lookup_sony");
  const uint32_t pc = machine_.Address("lookup");
  const uint32_t word = ReadWord(pc);
  machine_.bench().SetPC(pc);
  m68k_set_special_flags(m68k_sf_trace_due);
  m68k_last_trace_pc = 0x123456;
  m68k_areg(0) = 7;
  m68k_dreg(0) = 2;
  CallMacTrap(0xA02F);
  EXPECT_EQ(Long(machine_, fixture::kEvents + 4), 1u);
  EXPECT_EQ(m68k_get_program_counter(), pc);
  EXPECT_EQ(PeekWord(pc), word);
  EXPECT_EQ(PeekWord(TrapTrampoline), 0x4E71u);
  EXPECT_EQ(RomWritable, 0u);
  EXPECT_EQ(m68k_special_flags() & (m68k_sf_trace | m68k_sf_trace_due), m68k_sf_trace_due);
  EXPECT_EQ(m68k_last_trace_pc, 0x123456u);
  m68k_clear_special_flags(m68k_sf_trace_due);
}

// A bridged trap started while the guest has just entered its dispatcher for a trap of its own:
// both traps are served once, and the guest's own comes back with its result.
TEST_F(FloppyDriverTest, ABridgedTrapInsideTheGuestsDispatcherLeavesTheGuestsTrapWhole) {
  machine_.PrepareGuest();
  machine_.CallGuest("lookup_sony");
  m68k_dreg(1) = 0x44525652;
  m68k_areg(1) = machine_.Address("name_sonx");
  m68k_areg(7) -= 4;
  WriteLong(m68k_areg(7), fixture::kReturnStop);
  machine_.bench().SetPC(machine_.Address("lookup"));
  while ((m68k_get_program_counter() & 0xFFFFFF) != machine_.Address("dispatcher")) m68k_step();
  for (int i = 0; i < 3; ++i) {  // at the dispatcher's first instructions
    m68k_areg(0) = 7;
    m68k_dreg(0) = 1;
    const uint32_t d1 = m68k_dreg(1);
    CallMacTrap(0xA02F);
    m68k_dreg(1) = d1;
    m68k_step();
  }
  while ((m68k_get_program_counter() & 0xFFFFFF) != fixture::kReturnStop) m68k_step();
  EXPECT_EQ(m68k_dreg(0), machine_.Address("handle_decoy_name"));
  EXPECT_EQ(Long(machine_, fixture::kEvents), 3u);
  EXPECT_EQ(Long(machine_, fixture::kCountPostEvent), 3u);
  EXPECT_EQ(Long(machine_, fixture::kCountGetNamedResource), 2u);
  EXPECT_EQ(m68k_areg(7), fixture::kStackTop);
}

using FloppyDriverDeathTest = FloppyDriverTest;

TEST_F(FloppyDriverDeathTest, ABridgedTrapThatNeverReturnsEndsTheProgramWithAMessage) {
  // Forked where it stands: the child that dies owns nothing, and the test removes its folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  machine_.PrepareGuest();
  machine_.CallGuest("lookup_sony");
  TrapBridgeStepLimit = 1000;
  WriteWord(fixture::kNewPtrMode, 2);
  EXPECT_EXIT(machine_.CallGuest("open_driver"), testing::KilledBySignal(SIGUSR1),
              "Kelb: The emulated Mac's trap a71e did not return within 1000 instructions.\n");
  WriteWord(fixture::kNewPtrMode, 3);
  EXPECT_EXIT(machine_.CallGuest("open_driver"), testing::KilledBySignal(SIGUSR1),
              "Kelb: The emulated Mac's trap a71e stopped the processor before it returned.\n");
}

TEST_F(FloppyDriverTest, OpenWithoutRoomInTheSystemHeapWritesNothing) {
  machine_.PrepareGuest();
  WriteLong(0x134, 0x0BADF00D);
  // NewPtr failing leaves A0 at 0: the drive blocks must not land in low memory.
  std::vector<uint8_t> low(0x400);
  for (uint32_t i = 0; i < low.size(); ++i) low[i] = static_cast<uint8_t>(ReadByte(i));
  machine_.CallGuest("lookup_sony");
  WriteWord(fixture::kNewPtrMode, 1);
  machine_.CallGuest("open_driver");
  EXPECT_EQ(static_cast<int32_t>(m68k_dreg(0)), -108);
  EXPECT_EQ(FloppyDriverOpen, 0u);
  EXPECT_EQ(Long(machine_, 0x134), 0x0BADF00Du);
  EXPECT_EQ(Long(machine_, fixture::kCountAddDrive), 0u);
  for (uint32_t i = 0; i < low.size(); ++i) ASSERT_EQ(ReadByte(i), low[i]) << i;
  WriteWord(fixture::kNewPtrMode, 0);
  machine_.CallGuest("open_driver");
  EXPECT_EQ(m68k_dreg(0), 0u);
  EXPECT_EQ(Long(machine_, 0x134), fixture::kHeapStart);
}

void Read1Registers(uint32_t count, uint32_t mode, uint32_t offset) {
  m68k_dreg(4) = count;
  m68k_dreg(5) = mode;
  m68k_dreg(6) = offset;
}

// Sends drive 1 a read: D4 count, D5 mode, D6 offset, into the fixture's buffer.
void Read1(FloppyMachine& m, uint32_t count, uint32_t mode, uint32_t offset) {
  Read1Registers(count, mode, offset);
  m.CallGuest("read1");
}

// Sends a Prime: D1 trap word, D2 drive, D3 buffer, D4 count, D5 mode, D6 offset.
void Prime(FloppyMachine& m, uint32_t trap, uint32_t drive, uint32_t buffer, uint32_t count, uint32_t mode,
           uint32_t offset) {
  m68k_dreg(1) = trap;
  m68k_dreg(2) = drive;
  m68k_dreg(3) = buffer;
  Read1Registers(count, mode, offset);
  m.CallGuest("prime");
}

int16_t Result() { return static_cast<int16_t>(m68k_dreg(0)); }

std::string ReadFailure(const std::string& path, const std::string& why) {
  return "Kelb: The disk image \"" + path + "\" could not be read: " + why + ".\n";
}

// An image that has become shorter than the request reaches: the bytes there are moved and the
// request ends with an I/O error that counts them; the terminal is told why.
TEST_F(FloppyDriverTest, AShortReadReportsAnIoErrorAndTheCountMoved) {
  machine_.dir().Write("one.img", StampedImage());
  Config.DrivePath1 = machine_.dir().File("one.img");
  machine_.PrepareGuest();
  machine_.LookUpAndOpen();
  std::filesystem::resize_file(machine_.dir().File("one.img"), 1000);
  WriteLong(fixture::kControlEntry + 0x10, 0);
  testing::internal::CaptureStderr();
  Read1(machine_, 1024, 1, 512);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            ReadFailure(Config.DrivePath1, "it holds only 1000 bytes now"));
  EXPECT_EQ(static_cast<int32_t>(m68k_dreg(0)), -36);
  EXPECT_EQ(Long(machine_, fixture::kParamBlock + 0x28), 488u);
  EXPECT_EQ(Long(machine_, fixture::kControlEntry + 0x10), 1000u);
  EXPECT_EQ(Long(machine_, fixture::kBuffer), 0x100u);  // sector 1's first stamp
  EXPECT_EQ(std::filesystem::file_size(machine_.dir().File("one.img")), 1000u);
}

// Reads of images cut short behind the program: every one gives the guest an I/O error, and the
// terminal hears of it once per drive, and once more after the drive's next insertion.
TEST_F(FloppyDriverTest, AReadTheHostCannotServeIsSaidOncePerDriveAndInsertion) {
  machine_.dir().Write("one.img", StampedImage());
  machine_.dir().Write("two.img", StampedImage());
  Config.DrivePath1 = machine_.dir().File("one.img");
  Config.DrivePath2 = machine_.dir().File("two.img");
  machine_.PrepareGuest();
  machine_.LookUpAndOpen();
  std::filesystem::resize_file(Config.DrivePath1, 1000);
  std::filesystem::resize_file(Config.DrivePath2, 2000);
  testing::internal::CaptureStderr();
  for (uint32_t sector : {5, 6, 7}) {
    Read1(machine_, 512, 1, sector * 512);
    EXPECT_EQ(Result(), -36) << sector;
  }
  Prime(machine_, 0xA002, 2, fixture::kBuffer, 512, 1, 5 * 512);
  EXPECT_EQ(Result(), -36);
  Prime(machine_, 0xA002, 2, fixture::kBuffer, 512, 1, 9 * 512);
  EXPECT_EQ(Result(), -36);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            ReadFailure(Config.DrivePath1, "it holds only 1000 bytes now") +
                ReadFailure(Config.DrivePath2, "it holds only 2000 bytes now"));

  DiskEject(1);
  std::filesystem::resize_file(Config.DrivePath1, kDiskImageBytes);
  testing::internal::CaptureStderr();
  DiskInsert(1, Config.DrivePath1.c_str());
  Read1(machine_, 512, 1, 5 * 512);
  EXPECT_EQ(Result(), 0);
  std::filesystem::resize_file(Config.DrivePath1, 1500);
  Read1(machine_, 512, 1, 5 * 512);
  EXPECT_EQ(Result(), -36);
  Read1(machine_, 512, 1, 6 * 512);
  EXPECT_EQ(Result(), -36);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), ReadFailure(Config.DrivePath1, "it holds only 1500 bytes now"));
}

// The text as a regular expression that matches only itself.
std::string Literally(const std::string& text) {
  std::string pattern;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// In a child process whose files may not grow past 32 KB, as a full disk would refuse them, the
// guest writes twice past that limit and then reads where the image now ends. Exits 0 when every
// request got the result it should.
void WritesPastTheFileSizeLimit(FloppyMachine& machine) {
  const rlimit limit = {32 * 1024, 32 * 1024};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
  std::signal(SIGXFSZ, SIG_IGN);
  bool ok = true;
  for (uint32_t sector : {100, 101}) {
    Prime(machine, 0xA003, 1, fixture::kBuffer, 512, 1, sector * 512);
    ok = ok && Result() == -36 && ReadLong(fixture::kParamBlock + 0x28) == 0;
  }
  std::filesystem::resize_file(Config.DrivePath1, 1000);
  Read1(machine, 512, 1, 2 * 512);
  ok = ok && Result() == -36;
  std::_Exit(ok ? 0 : 1);
}

TEST_F(FloppyDriverDeathTest, AWriteTheHostRefusesIsSaidOnceAndApartFromReads) {
  GTEST_FLAG_SET(death_test_style, "fast");
  machine_.dir().Write("one.img", StampedImage());
  Config.DrivePath1 = machine_.dir().File("one.img");
  machine_.PrepareGuest();
  machine_.LookUpAndOpen();
  const std::string said = "Kelb: The disk image \"" + Config.DrivePath1 + "\" could not be written: File too large.\n" +
                           ReadFailure(Config.DrivePath1, "it holds only 1000 bytes now");
  EXPECT_EXIT(WritesPastTheFileSizeLimit(machine_), testing::ExitedWithCode(0), "^" + Literally(said) + "$");
  EXPECT_TRUE(machine_.dir().Read("one.img") == StampedImage().substr(0, 1000));
}

// Every request that Prime refuses reports no bytes moved, moves none and leaves the mark. The
// disk is in use once a request reaches a drive that holds it, refused or not: its disk-inserted
// events end; a request for no drive or an empty one leaves the disks as they were.
TEST_F(FloppyDriverTest, ARefusedPrimeMovesNothingAndCountsNothing) {
  struct Case {
    const char* name;
    uint32_t trap, drive, buffer, count, mode, offset;
    int16_t result;
    int watched;           // the drive whose disk-in-place byte is checked
    uint32_t in_place;     // that byte afterwards: 0 no disk, 1 new, 2 in use
  };
  constexpr uint32_t kRead = 0xA002, kWrite = 0xA003, kBuf = fixture::kBuffer;
  const std::vector<Case> cases = {
      {"NoSuchDrive", kRead, 9, kBuf, 512, 1, 0, -56, 1, 1},
      {"DriveZero", kRead, 0, kBuf, 512, 1, 0, -56, 1, 1},
      {"DriveMinusOne", kRead, 0xFFFF, kBuf, 512, 1, 0, -56, 1, 1},
      {"NoDiskInTheDrive", kRead, 2, kBuf, 512, 1, 0, -65, 2, 0},
      {"NeitherReadNorWrite", 0xA004, 1, kBuf, 512, 1, 0, -50, 1, 2},
      {"PastTheEndOfTheDisk", kRead, 1, kBuf, 1024, 1, kDiskImageBytes - 512, -50, 1, 2},
      {"BeforeItsStart", kRead, 1, kBuf, 512, 3, 0xFFF00000, -50, 1, 2},
      {"ANegativeCount", kRead, 1, kBuf, 0xFFFFFE00, 1, 0, -50, 1, 2},
      {"ABufferPastTheEndOfRam", kRead, 1, fixture::kRamSize - 256, 512, 1, 0, -50, 1, 2},
      {"ABufferInTheRom", kRead, 1, 0x400000, 512, 1, 0, -50, 1, 2},
      {"AWriteToALockedDisk", kWrite, 3, kBuf, 512, 1, 0, -44, 3, 2},
  };
  machine_.dir().Write("one.img", StampedImage());
  machine_.dir().Write("three.img", StampedImage());
  std::filesystem::permissions(machine_.dir().File("three.img"), std::filesystem::perms::owner_read);
  Config.DrivePath1 = machine_.dir().File("one.img");
  Config.DrivePath3 = machine_.dir().File("three.img");
  machine_.PrepareGuest();
  testing::internal::CaptureStderr();
  machine_.LookUpAndOpen();
  const uint32_t variables = ReadLong(0x134);
  auto in_place = [&](int drive) { return ReadByte(variables + 0x4A + 66 * (drive - 1) + 3); };
  auto events = [&](int drive) { return ReadLong(fixture::kEvents + 4 * (drive - 1)); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int drive : {1, 3}) {  // new disks, their events still coming
      DiskEject(drive);
      DiskInsert(drive, (drive == 1 ? Config.DrivePath1 : Config.DrivePath3).c_str());
      ASSERT_EQ(in_place(drive), 1u);
    }
    for (uint32_t i = 0; i < 4 * 128; i += 4) WriteLong(kBuf + i, 0xEEEEEEEE);
    WriteLong(fixture::kControlEntry + 0x10, 0x4444);
    Prime(machine_, c.trap, c.drive, c.buffer, c.count, c.mode, c.offset);
    EXPECT_EQ(Result(), c.result);
    EXPECT_EQ(static_cast<int16_t>(ReadWord(fixture::kParamBlock + 0x10)), c.result);
    EXPECT_EQ(ReadLong(fixture::kParamBlock + 0x28), 0u);  // the fixture left 0xDEADBEEF there
    EXPECT_EQ(ReadLong(fixture::kControlEntry + 0x10), 0x4444u);
    for (uint32_t i = 0; i < 4 * 128; i += 4) ASSERT_EQ(ReadLong(kBuf + i), 0xEEEEEEEEu) << i;
    EXPECT_EQ(in_place(c.watched), c.in_place);
    const uint32_t before = events(c.watched);
    PostDiskInsertEvents();
    EXPECT_EQ(events(c.watched), before + (c.in_place == 1 ? 1 : 0));
  }
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(machine_.dir().Read("one.img") == StampedImage());
  EXPECT_TRUE(machine_.dir().Read("three.img") == StampedImage());
}

TEST_F(FloppyDriverTest, EventsWaitWhileTheGuestMasksInterrupts) {
  machine_.dir().Write("one.img", StampedImage());
  Config.DrivePath1 = machine_.dir().File("one.img");
  machine_.PrepareGuest();
  machine_.LookUpAndOpen();
  // Posted at each insertion of the Open (the disk stays new until it is read).
  const uint32_t posted = Long(machine_, fixture::kEvents);
  EXPECT_EQ(posted, 4u);
  machine_.bench().SetSR(0x2200);
  PostDiskInsertEvents();
  machine_.bench().SetSR(0x2700);
  PostDiskInsertEvents();
  EXPECT_EQ(Long(machine_, fixture::kEvents), posted);
  // At the VIA's own level, where the tick's vertical-blanking interrupt may just have begun.
  machine_.bench().SetSR(0x2100);
  PostDiskInsertEvents();
  machine_.bench().SetSR(0x2000);
  PostDiskInsertEvents();
  EXPECT_EQ(Long(machine_, fixture::kEvents), posted + 2);
  // Read once, the disk is in use and no more events come.
  Read1(machine_, 512, 1, 0);
  PostDiskInsertEvents();
  EXPECT_EQ(Long(machine_, fixture::kEvents), posted + 2);
  EXPECT_EQ(Long(machine_, fixture::kEvents + 4), 0u);
}

TEST_F(FloppyDriverTest, AnOccupiedDriveKeepsItsImageAndAnImageGoesInOneDriveOnly) {
  machine_.dir().Write("one.img", StampedImage());
  machine_.dir().Write("two.img", StampedImage());
  Config.DrivePath1 = machine_.dir().File("one.img");
  machine_.PrepareGuest();
  machine_.LookUpAndOpen();
  testing::internal::CaptureStderr();
  DiskInsert(1, machine_.dir().File("two.img").c_str());
  DiskInsert(2, (machine_.dir().path() + "/./one.img").c_str());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Kelb: There already is a disk in drive 1: \"" + machine_.dir().File("two.img") +
                     "\" is not inserted.\nKelb: The disk image \"" + machine_.dir().path() +
                     "/./one.img\" is already in drive 1.\n");
  EXPECT_EQ(DiskImagePath(1), machine_.dir().File("one.img"));
  EXPECT_EQ(DriveHasImage(2), 0);
  Read1(machine_, 512, 1, 5 * 512);
  EXPECT_EQ(m68k_dreg(0), 0u);
  EXPECT_EQ(Long(machine_, fixture::kBuffer), 5u * 256);
}

TEST_F(FloppyDriverTest, InsertingBeforeTheGuestOpensTheDriverIsRefusedWithAMessage) {
  machine_.dir().Write("one.img", StampedImage());
  testing::internal::CaptureStderr();
  DiskInsert(1, machine_.dir().File("one.img").c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Kelb: The emulated Mac has not opened its floppy driver yet: \"" + machine_.dir().File("one.img") +
                "\" is not inserted.\n");
  EXPECT_EQ(DriveHasImage(1), 0);
}

// The images leave the drives, at an eject as at a reset, and other programs may have them then.
TEST_F(FloppyDriverTest, AResetForgetsThePatchAndEmptiesEveryDrive) {
  machine_.dir().Write("one.img", StampedImage());
  Config.DrivePath1 = machine_.dir().File("one.img");
  machine_.PrepareGuest();
  machine_.LookUpAndOpen();
  EXPECT_EQ(DriveHasImage(1), 1);
  EXPECT_FALSE(AnotherProgramCouldLock(Config.DrivePath1, LOCK_SH));
  DiskEject(1);
  EXPECT_TRUE(AnotherProgramCouldLock(Config.DrivePath1, LOCK_EX));
  DiskInsert(1, Config.DrivePath1.c_str());
  EXPECT_FALSE(AnotherProgramCouldLock(Config.DrivePath1, LOCK_SH));
  DiskDriverReset();
  EXPECT_TRUE(AnotherProgramCouldLock(Config.DrivePath1, LOCK_EX));
  EXPECT_EQ(FloppyDriverPatched, 0u);
  EXPECT_EQ(FloppyDriverOpen, 0u);
  EXPECT_EQ(TrapTrampoline, 0u);
  for (int drive = 1; drive <= 4; ++drive) EXPECT_EQ(DriveHasImage(drive), 0);
  EXPECT_EQ(DriveHasImage(0), -1);
  EXPECT_EQ(DriveHasImage(5), -1);
}

// The monitor's disk prompt, which the insert-disk hot key leads to: the image goes in, its
// event is posted and the drive's setting names it; a drive with an image refuses another.
TEST_F(FloppyDriverTest, TheMonitorsDiskPromptInsertsAnImage) {
  machine_.dir().Write("two.img", StampedImage());
  machine_.PrepareGuest();
  machine_.LookUpAndOpen();
  const std::string path = machine_.dir().File("two.img");
  machine_.dir().Write("answer.txt", path + "\n" + path + "\n");
  ASSERT_NE(std::freopen(machine_.dir().File("answer.txt").c_str(), "r", stdin), nullptr);
  testing::internal::CaptureStdout();
  DriveToMount = 2;
  PromptDiskImage();
  EXPECT_EQ(DriveHasImage(2), 1);
  EXPECT_EQ(Config.DrivePath2, path);
  EXPECT_EQ(Long(machine_, fixture::kEvents + 4), 1u);
  PromptDiskImage();
  DriveToMount = 0;
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "enter filedisk name to mount in drive 2: enter filedisk name to mount in drive 2: "
            "There already is a disk in drive 2.\n");
  EXPECT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
}

}  // namespace
