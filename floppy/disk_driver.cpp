// The replacement floppy driver: the patch of the ROM's driver at the guest's first lookup of it,
// its five routines served from the image files, the drive blocks in the driver variables and the
// disk-inserted events.
#include "floppy/disk_driver.h"

#include <array>
#include <cstdio>
#include <string>

#include "base/configuration.h"
#include "base/message_text.h"
#include "cpu/m68k.h"
#include "floppy/disk_images.h"
#include "floppy/trap_bridge.h"
#include "memory/memory.h"

uint32_t FloppyDriverPatched;
uint32_t FloppyDriverOpen;
uint32_t CurrentParamBlock;
uint32_t CurrentControlEntry;
uint32_t DriverStubs[5];
uint32_t DriverVariables;

// Every drive has its path setting, which Open inserts.
static_assert(kDriveCount == kDrivePathCount);

namespace {

constexpr uint32_t kAddressMask = 0x00FFFFFF;
constexpr uint32_t kIllegal = 0x4AFC;
constexpr uint32_t kRts = 0x4E75;

// The ROM's lookup of its driver: GetNamedResource with the name ".Sony" and the type DRVR.
constexpr uint32_t kGetNamedResource = 0xA9A1;
constexpr uint32_t kSonyName = 0x052E536F;    // length 5, ".So"
constexpr uint32_t kSonyNameEnd = 0x6E79;     // "ny"
constexpr uint32_t kDriverType = 0x44525652;  // "DRVR"

// Guest traps the driver calls.
constexpr uint32_t kNewPtrSysClear = 0xA71E;
constexpr uint32_t kAddDrive = 0xA04E;
constexpr uint32_t kPostEvent = 0xA02F;
constexpr uint32_t kDiskInsertEvent = 7;
constexpr uint32_t kDriverRefNum = 0xFFFB;  // -5

// Low memory.
constexpr uint32_t kSonyVarsPointer = 0x134;
constexpr uint32_t kIoDoneVector = 0x8FC;

// The parameter block.
constexpr uint32_t kIoTrap = 0x06;
constexpr uint32_t kIoResult = 0x10;
constexpr uint32_t kIoDrive = 0x16;
constexpr uint32_t kCsCode = 0x1A;
constexpr uint32_t kCsParam = 0x1C;
constexpr uint32_t kIoBuffer = 0x20;
constexpr uint32_t kIoReqCount = 0x24;
constexpr uint32_t kIoActCount = 0x28;
constexpr uint32_t kIoPosMode = 0x2C;
constexpr uint32_t kIoPosOffset = 0x2E;
constexpr uint32_t kImmediateBit = 0x0200;
constexpr uint32_t kReadTrap = 0xA002;
constexpr uint32_t kWriteTrap = 0xA003;

// The driver's control entry: its current byte position.
constexpr uint32_t kDctlPosition = 0x10;

// The driver variables and the drive blocks inside them.
constexpr uint32_t kDriverVariablesBytes = 0x310;
constexpr uint32_t kFirstDriveBlock = 0x4A;
constexpr uint32_t kDriveBlockStride = 66;
constexpr uint32_t kDriveBlockBytes = 22;
constexpr uint32_t kTrack = 0, kWriteProt = 2, kDiskInPlace = 3, kInstalled = 4, kSides = 5, kQueueElement = 6,
                   kDriveNumber = 12, kDriveRefNum = 14, kTwoSideFormat = 18, kNeedsFlush = 19, kDiskErrors = 20;
constexpr uint32_t kNoDisk = 0, kNewDisk = 1, kDiskInUse = 2;

// The stub the current routine was entered at.
uint32_t g_entry_pc;

uint32_t DriveBlock(int drive) {
  return DriverVariables + kFirstDriveBlock + kDriveBlockStride * static_cast<uint32_t>(drive - 1);
}

uint32_t ParamWord(uint32_t offset) { return ReadWord(CurrentParamBlock + offset); }
uint32_t ParamLong(uint32_t offset) { return ReadLong(CurrentParamBlock + offset); }
int RequestDrive() { return static_cast<int16_t>(ParamWord(kIoDrive)); }

// The guest registers a bridged trap may change, kept around calls that must leave the guest as
// it was (A7 comes back by itself when the trap returns).
struct SavedRegisters {
  std::array<uint32_t, 15> regs;
};

SavedRegisters SaveRegisters() {
  SavedRegisters saved;
  for (size_t i = 0; i < saved.regs.size(); ++i) saved.regs[i] = m68k_cpu.da_regs[i];
  return saved;
}

void RestoreRegisters(const SavedRegisters& saved) {
  for (size_t i = 0; i < saved.regs.size(); ++i) m68k_cpu.da_regs[i] = saved.regs[i];
}

// Ends a routine: the result into the parameblock and D0, then back to the caller through the
// stub's RTS (immediate calls) or on into the guest's I/O completion.
void DriverComplete(int16_t result, bool immediate) {
  WriteWord(CurrentParamBlock + kIoResult, static_cast<uint16_t>(result));
  m68k_dreg(0) = static_cast<uint32_t>(static_cast<int32_t>(result));
  if ((ParamWord(kIoTrap) & kImmediateBit) || immediate) m68k_set_program_counter(g_entry_pc + 2);
  else m68k_set_program_counter(ReadLong(kIoDoneVector));
}

// The host memory of a guest buffer that lies wholly inside guest RAM as the map in force shows
// it, or null (the overlay's ROM, device areas, the RAM's mirrors, a range past its end).
uint8_t* GuestRamRange(uint32_t buffer, int64_t count) {
  if (BankOf(buffer) != &RamBank) return nullptr;
  if (static_cast<int64_t>(buffer) + count > static_cast<int64_t>(RamBankMask) + 1) return nullptr;
  return HostAddressOf(buffer);
}

// The byte position a request starts at, by its positioning mode.
int64_t RequestPosition() {
  const int64_t mark = static_cast<int32_t>(ReadLong(CurrentControlEntry + kDctlPosition));
  const int64_t offset = static_cast<int32_t>(ParamLong(kIoPosOffset));
  switch (ParamWord(kIoPosMode) & 0xF) {
    case 0: return mark;                     // at the mark
    case 1: return offset;                   // from the start
    case 2: return kDiskImageBytes - offset;  // from the end of the disk
    case 3: return mark + offset;            // from the mark
    default: return 0;
  }
}

// A read or write against the drive's image. A request is refused, touching neither guest RAM
// nor the file, when it does not fit the disk or guest RAM; a transfer that moves fewer bytes
// than asked reports an I/O error with the count it did move. The mark ends behind the last
// byte moved.
int16_t DiskTransfer(int drive, bool write) {
  if (write && DiskImageWriteProtected(drive)) return kWritePrErr;
  const int64_t count = static_cast<int32_t>(ParamLong(kIoReqCount));
  const int64_t position = RequestPosition();
  if (count < 0 || position < 0 || position + count > kDiskImageBytes) return kParamErr;
  uint8_t* host = GuestRamRange(ParamLong(kIoBuffer) & kAddressMask, count);
  if (!host) return kParamErr;

  const auto start = static_cast<uint32_t>(position);
  const auto size = static_cast<size_t>(count);
  const size_t moved = write ? WriteDiskImage(drive, start, host, size) : ReadDiskImage(drive, start, host, size);
  WriteLong(CurrentParamBlock + kIoActCount, static_cast<uint32_t>(moved));
  WriteLong(CurrentControlEntry + kDctlPosition, start + static_cast<uint32_t>(moved));
  return moved == size ? kNoErr : kIoErr;
}

void FillDriveBlock(int drive) {
  const uint32_t block = DriveBlock(drive);
  WriteWord(block + kTrack, 0);
  WriteByte(block + kWriteProt, 0);
  WriteByte(block + kDiskInPlace, kNoDisk);
  WriteByte(block + kInstalled, 1);
  WriteByte(block + kSides, 0xFF);
  WriteWord(block + kDriveNumber, static_cast<uint32_t>(drive));
  WriteWord(block + kDriveRefNum, kDriverRefNum);
  WriteByte(block + kTwoSideFormat, 0);
  WriteByte(block + kNeedsFlush, 0xFF);
  WriteWord(block + kDiskErrors, 0);
}

void DriverOpen() {
  if (FloppyDriverOpen) return DriverComplete(kNoErr, true);
  FloppyDriverOpen = 1;
  const SavedRegisters saved = SaveRegisters();
  m68k_areg(0) = 0;
  m68k_dreg(0) = kDriverVariablesBytes;
  CallMacTrap(kNewPtrSysClear);
  const uint32_t variables = m68k_areg(0);
  if ((variables & kAddressMask) == 0 || static_cast<int32_t>(m68k_dreg(0)) < 0) {
    // No room in the system heap: nothing is written, and a later Open tries again.
    RestoreRegisters(saved);
    FloppyDriverOpen = 0;
    return DriverComplete(kMemFullErr, true);
  }
  DriverVariables = variables;
  WriteLong(kSonyVarsPointer, variables);
  for (int drive = 1; drive <= kDriveCount; ++drive) {
    FillDriveBlock(drive);
    m68k_areg(0) = DriveBlock(drive) + kQueueElement;
    m68k_dreg(0) = static_cast<uint32_t>(drive) << 16 | kDriverRefNum;
    CallMacTrap(kAddDrive);
  }
  RestoreRegisters(saved);
  for (int drive = 1; drive <= kDriveCount; ++drive) DiskInsert(drive, DrivePathOf(drive)->c_str());
  DriverComplete(kNoErr, true);
}

void DriverPrime() {
  // Nothing is moved until a transfer says otherwise: a refused request must not show the count
  // of the request before.
  WriteLong(CurrentParamBlock + kIoActCount, 0);
  const int drive = RequestDrive();
  if (!IsValidDrive(drive)) return DriverComplete(kNoSuchDriveErr, false);
  if (DriveHasImage(drive) == 0) return DriverComplete(kOffLineErr, false);
  // The guest has come to the disk, whatever becomes of this request: its disk-inserted events end.
  WriteByte(DriveBlock(drive) + kDiskInPlace, kDiskInUse);
  const uint32_t kind = ParamWord(kIoTrap) & 0xF0FF;
  // Neither a read nor a write: refused, rather than served again and again from the stub.
  if (kind != kReadTrap && kind != kWriteTrap) return DriverComplete(kParamErr, false);
  DriverComplete(DiskTransfer(drive, kind == kWriteTrap), false);
}

int16_t ControlResult(int drive, uint32_t code) {
  switch (code) {
    case 5: return DriveHasImage(drive) ? kNoErr : kOffLineErr;         // verify
    case 6: return DriveHasImage(drive) ? kWritePrErr : kOffLineErr;    // format: refused
    case 7: DiskEject(drive); return kNoErr;                              // eject
    case 23:                                                              // drive information
      WriteLong(CurrentParamBlock + kCsParam, drive == 1 ? 3 : 0x93);
      return kNoErr;
    default: return kControlErr;
  }
}

void DriverControl() {
  const int drive = RequestDrive();
  if (!IsValidDrive(drive)) return DriverComplete(kNoSuchDriveErr, false);
  const uint32_t code = ParamWord(kCsCode);
  if (code == 1) return DriverComplete(kKillRequest, true);  // kill I/O: always by the RTS
  DriverComplete(ControlResult(drive, code), false);
}

void DriverStatus() {
  if (ParamWord(kCsCode) != 8) return DriverComplete(kStatusErr, false);
  const int drive = RequestDrive();
  if (!IsValidDrive(drive)) return DriverComplete(kNoSuchDriveErr, false);
  const uint32_t block = DriveBlock(drive);
  for (uint32_t i = 0; i < kDriveBlockBytes; i += 2) WriteWord(CurrentParamBlock + kCsParam + i, ReadWord(block + i));
  DriverComplete(kNoErr, false);
}

// The driver stays open, with its images inserted.
void DriverClose() { DriverComplete(kCloseErr, true); }

constexpr void (*kRoutines[5])() = {DriverOpen, DriverPrime, DriverControl, DriverStatus, DriverClose};

}  // namespace

int TryPatchFloppyDriver() {
  if (FloppyDriverPatched) return 0;
  if (PeekWord(m68k_get_program_counter()) != kGetNamedResource) return 0;
  const uint32_t sp = m68k_areg(7);
  const uint32_t name = PeekLong(sp);
  if (PeekLong(name) != kSonyName || PeekWord(name + 4) != kSonyNameEnd) return 0;
  if (PeekLong(sp + 4) != kDriverType) return 0;
  RunTrapAtPC();
  PatchFloppyDriver();
  return 1;
}

void PatchFloppyDriver() {
  const uint32_t handle = PeekLong(m68k_areg(7)) & kAddressMask;
  const uint32_t driver = handle ? PeekLong(handle) & kAddressMask : 0;
  if (driver == 0) return;  // the lookup found no driver
  SetRomWritable(1);
  for (uint32_t i = 0; i < 5; ++i) {
    WriteWord(driver + 8 + 2 * i, kDriverStubArea + 4 * i);
    WriteWord(driver + kDriverStubArea + 4 * i, kIllegal);
    WriteWord(driver + kDriverStubArea + 2 + 4 * i, kRts);
  }
  SetRomWritable(0);
  // A driver where the map in force ignores writes stays as it was, and unpatched.
  for (uint32_t i = 0; i < 5; ++i)
    if (PeekWord(driver + 8 + 2 * i) != kDriverStubArea + 4 * i || PeekWord(driver + kDriverStubArea + 4 * i) != kIllegal)
      return;
  for (uint32_t i = 0; i < 5; ++i) DriverStubs[i] = driver + kDriverStubArea + 4 * i;
  TrapTrampoline = driver + kDriverTrampoline;
  FloppyDriverPatched = 1;
}

int DispatchDriverEntry() {
  if (!FloppyDriverPatched) return 0;
  const uint32_t pc = m68k_get_program_counter() & kAddressMask;
  for (int i = 0; i < 5; ++i) {
    if (pc != DriverStubs[i] || PeekWord(pc) != kIllegal) continue;
    g_entry_pc = pc;
    CurrentParamBlock = m68k_areg(0);
    CurrentControlEntry = m68k_areg(1);
    kRoutines[i]();
    return 1;
  }
  return 0;
}

int DriveHasImage(int drive) {
  if (!IsValidDrive(drive)) return -1;
  return DiskImageLoaded(drive) ? 1 : 0;
}

void DiskInsert(int drive, const char* path) {
  const std::string name = path ? path : "";
  if (!FloppyDriverOpen) {
    if (!name.empty())
      std::fprintf(stderr, "Kelb: The emulated Mac has not opened its floppy driver yet: %s is not inserted.\n",
                   QuotedPath(name).c_str());
    return;
  }
  if (IsValidDrive(drive) && !name.empty() && OpenDiskImage(drive, name)) {
    const uint32_t block = DriveBlock(drive);
    WriteByte(block + kWriteProt, DiskImageWriteProtected(drive) ? 0xFF : 0);
    WriteByte(block + kDiskInPlace, kNewDisk);
    WriteByte(block + kTwoSideFormat, 0xFF);
  }
  PostDiskInsertEvents();
}

void DiskEject(int drive) {
  if (!IsValidDrive(drive)) return;
  if (DriverVariables) {
    const uint32_t block = DriveBlock(drive);
    WriteByte(block + kWriteProt, 0);
    WriteByte(block + kDiskInPlace, kNoDisk);
    WriteByte(block + kTwoSideFormat, 0);
  }
  CloseDiskImage(drive);
}

// The guest's queues are changed with interrupts masked; an event posted while the guest holds
// off more than the VIA's level-1 interrupt (which a tick may just have entered) could meet its
// queue half changed.
constexpr uint32_t kHighestMaskForEvents = 1;

void PostDiskInsertEvents() {
  if (FloppyDriverOpen != 1 || m68k_cpu.interrupt_mask > kHighestMaskForEvents) return;
  for (int drive = 1; drive <= kDriveCount; ++drive) {
    if (ReadByte(DriveBlock(drive) + kDiskInPlace) != kNewDisk) continue;
    const SavedRegisters saved = SaveRegisters();
    m68k_areg(0) = kDiskInsertEvent;
    m68k_dreg(0) = static_cast<uint32_t>(drive);
    CallMacTrap(kPostEvent);
    RestoreRegisters(saved);
  }
}

int DiskDriverInit() {
  DiskDriverReset();
  return 0;
}

void DiskDriverReset() {
  FloppyDriverPatched = 0;
  FloppyDriverOpen = 0;
  CloseAllDiskImages();
  for (uint32_t& stub : DriverStubs) stub = 0;
  DriverVariables = 0;
  TrapTrampoline = 0;
}
