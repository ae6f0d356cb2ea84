// What the floppy tests share: the disk images the guest ROM fixture expects, the fixture ROM
// itself, and an in-process machine that runs it over the Macintosh Plus memory map.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "base/configuration.h"
#include "cpu/m68k.h"
#include "floppy/disk_driver.h"
#include "floppy/disk_images.h"
#include "floppy/trap_bridge.h"
#include "guest_program.h"
#include "memory/memory.h"
#include "memory/ram_rom.h"
#include "memory_fixture.h"
#include "process_runner.h"

// The fixture ROM's RAM layout (tests/guest/rom/floppy_rom.s).
namespace fixture {
constexpr uint32_t kRamSize = 0x100000;
constexpr uint32_t kNewPtrMode = 0x1004;
constexpr uint32_t kCountGetNamedResource = 0x1008;
constexpr uint32_t kCountNewPtr = 0x100C;
constexpr uint32_t kCountAddDrive = 0x1010;
constexpr uint32_t kCountPostEvent = 0x1014;
constexpr uint32_t kEvents = 0x1020;  // 4 longs, drives 1 to 4
constexpr uint32_t kEventsOther = 0x1030;
constexpr uint32_t kHeapNext = 0x1000;
constexpr uint32_t kHeapStart = 0x30000;
constexpr uint32_t kParamBlock = 0x2000;
constexpr uint32_t kControlEntry = 0x2100;
constexpr uint32_t kStackTop = 0x8000;
constexpr uint32_t kReturnStop = 0x3000;  // where a guest subroutine called from a test returns
constexpr uint32_t kBuffer = 0x10000;

enum Scenario : uint32_t { kWholeTest = 0, kHang = 1, kProbe = 2, kTicks = 3, kHold = 4 };
}  // namespace fixture

constexpr size_t kSector = 512;

// The long at index i of sector s holds s * 256 + i, big-endian.
inline std::string StampedImage() {
  std::string image(kDiskImageBytes, '\0');
  for (uint32_t sector = 0; sector < kDiskImageBytes / kSector; ++sector)
    for (uint32_t i = 0; i < kSector / 4; ++i)
      StoreBig32(reinterpret_cast<uint8_t*>(image.data()) + sector * kSector + 4 * i, sector * 256 + i);
  return image;
}

// The stamped image after the whole test's writes: two sectors from 100, three bytes at 1001,
// the last sector; the data's byte i is i XOR 0x5A.
inline std::string ImageAfterFixtureWrites() {
  std::string image = StampedImage();
  auto data = [](size_t i) { return static_cast<char>((i & 0xFF) ^ 0x5A); };
  for (size_t i = 0; i < 2 * kSector; ++i) image[100 * kSector + i] = data(i);
  for (size_t i = 0; i < 3; ++i) image[1001 + i] = data(0x100 + i);
  for (size_t i = 0; i < kSector; ++i) image[kDiskImageBytes - kSector + i] = data(0x200 + i);
  return image;
}

inline const GuestProgram& FloppyRom() { return GuestProgram::Get("floppy_rom"); }

// The fixture ROM's bytes with the scenario word set.
inline std::string FixtureRomImage(uint32_t scenario) {
  const GuestProgram& rom = FloppyRom();
  std::string bytes(rom.bytes.begin(), rom.bytes.end());
  EXPECT_EQ(bytes.size(), kRomSize);
  bytes.resize(kRomSize);
  StoreBig32(reinterpret_cast<uint8_t*>(bytes.data()) + (rom.Address("scenario") - rom.origin), scenario);
  return bytes;
}

// The label at or before the address: the name of the check at which the fixture ended.
inline std::string FixtureLabelAt(uint32_t address) {
  std::string best = "?";
  uint32_t best_address = 0;
  for (const auto& [label, value] : FloppyRom().symbols)
    if (value <= address && value >= best_address && !label.starts_with(".")) {
      best = label;
      best_address = value;
    }
  return best;
}

// Another program's hold on a file: a child process that opens the file, takes its lock (flock's
// LOCK_EX or LOCK_SH, without waiting) and keeps it until the object goes away.
class OtherProgramsLock {
 public:
  OtherProgramsLock(const std::string& path, int operation) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) {
      ADD_FAILURE() << "no pipe for the other program";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      const int fd = open(path.c_str(), O_RDONLY);
      const char taken = fd >= 0 && flock(fd, operation | LOCK_NB) == 0 ? 'y' : 'n';
      char byte;
      if (write(ready[1], &taken, 1) == 1) (void)!read(release[0], &byte, 1);  // until the test lets go
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char taken = 'n';
    taken_ = pid_ > 0 && read(ready[0], &taken, 1) == 1 && taken == 'y';
    close(ready[0]);
  }
  ~OtherProgramsLock() {
    if (release_ >= 0) close(release_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  OtherProgramsLock(const OtherProgramsLock&) = delete;
  OtherProgramsLock& operator=(const OtherProgramsLock&) = delete;

  bool taken() const { return taken_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool taken_ = false;
};

// Whether another program could take the file's lock now.
inline bool AnotherProgramCouldLock(const std::string& path, int operation) {
  return OtherProgramsLock(path, operation).taken();
}

// The Macintosh Plus memory map with 1 MB of RAM and the fixture ROM, the ROM also as a file in a
// folder of its own (a RESET reloads it from there), the configuration's drive paths set, and
// the floppy driver reset before and after.
class FloppyMachine {
 public:
  explicit FloppyMachine(uint32_t scenario = fixture::kWholeTest)
      : memory_(fixture::kRamSize), saved_config_(Config) {
    const std::string rom = FixtureRomImage(scenario);
    std::memcpy(RomImage, rom.data(), kRomSize);
    dir_.Write("Kelb.ROM", rom);
    Config.ROMPath1 = dir_.File("Kelb.ROM");
    Config.CurrentROMPath = 1;
    Config.DrivePath1 = Config.DrivePath2 = Config.DrivePath3 = Config.DrivePath4 = "";
    DiskDriverReset();
    TrapBridgeStepLimit = kDefaultTrapBridgeStepLimit;
    // The VIA would switch the overlay off at the fixture's request.
    SetOverlay(0);
    for (const auto& [label, address] : FloppyRom().symbols)
      if (label.starts_with("overlay_switched")) overlay_points_.insert(address);
  }

  ~FloppyMachine() {
    DiskDriverReset();
    TrapBridgeStepLimit = kDefaultTrapBridgeStepLimit;
    Config = saved_config_;
  }

  FloppyMachine(const FloppyMachine&) = delete;
  FloppyMachine& operator=(const FloppyMachine&) = delete;

  CpuBench& bench() { return memory_.bench(); }
  const TempDir& dir() const { return dir_; }
  uint32_t Address(const std::string& label) const { return FloppyRom().Address(label); }

  // Runs the fixture from its reset entry until it ends on an ILLEGAL; returns the label of the
  // end. With post_every_step, the disk-inserted events are posted before every instruction, as
  // a tick might at any of them.
  std::string RunFixture(bool post_every_step = false, uint64_t max_steps = 20'000'000) {
    bench().SetPC(Address("reset_entry"));
    return RunUntilReport(post_every_step, max_steps);
  }

  std::string RunUntilReport(bool post_every_step, uint64_t max_steps) {
    for (uint64_t step = 0; step < max_steps; ++step) {
      const uint32_t pc = m68k_get_program_counter() & 0xFFFFFF;
      if (overlay_points_.count(pc)) SetOverlay(0);
      if (PeekWord(pc) == 0x4AFC && !IsDriverStub(pc)) return FixtureLabelAt(pc);
      if (post_every_step) PostDiskInsertEvents();
      m68k_step();
    }
    return "no end after the step limit";
  }

  // The fixture's vectors and dispatcher state, as its start sets them, without running it.
  void PrepareGuest() {
    for (uint32_t v = 2; v < 256; ++v) WriteLong(4 * v, Address("unexpected_exception"));
    WriteLong(10 * 4, Address("dispatcher"));
    WriteLong(0x8FC, Address("io_done"));
    for (uint32_t a = 0x1000; a < 0x1100; a += 4) WriteLong(a, 0);
    WriteLong(fixture::kHeapNext, fixture::kHeapStart);
    WriteWord(fixture::kReturnStop, 0x4E72);
    WriteWord(fixture::kReturnStop + 2, 0x2000);
    m68k_cpu.vbr = 0;
    m68k_areg(7) = fixture::kStackTop;
    bench().SetSR(0x2000);
  }

  // Calls a fixture subroutine as a JSR would and runs until it returns.
  void CallGuest(const std::string& label, uint64_t max_steps = 1'000'000) {
    m68k_areg(7) -= 4;
    WriteLong(m68k_areg(7), fixture::kReturnStop);
    bench().SetPC(Address(label));
    for (uint64_t step = 0; step < max_steps; ++step) {
      if ((m68k_get_program_counter() & 0xFFFFFF) == fixture::kReturnStop) return;
      m68k_step();
    }
    ADD_FAILURE() << label << " did not return; PC " << std::hex << m68k_get_program_counter();
  }

  // Looks the floppy driver up and opens it, as the fixture does.
  void LookUpAndOpen() {
    CallGuest("lookup_sony");
    ASSERT_EQ(FloppyDriverPatched, 1u);
    CallGuest("open_driver");
    ASSERT_EQ(static_cast<int16_t>(m68k_dreg(0)), 0);
  }

  static bool IsDriverStub(uint32_t pc) {
    if (!FloppyDriverPatched) return false;
    for (uint32_t stub : DriverStubs)
      if (stub == pc) return true;
    return false;
  }

 private:
  MacMemory memory_;
  TempDir dir_;
  Configuration saved_config_;
  std::set<uint32_t> overlay_points_;
};
