// The replacement floppy driver. The ROM's own driver talks to the IWM, whose data path is not
// emulated; once the guest has looked the driver up, its five routine offsets lead to planted
// ILLEGAL stubs, and an ILLEGAL at a stub is served here from the image files.
#pragma once

#include <cstdint>

// 1 once the ROM's driver is patched in this boot (a reset then reloads the ROM image).
extern uint32_t FloppyDriverPatched;
// 1 once the guest has opened the driver in this boot.
extern uint32_t FloppyDriverOpen;
// The request being served: the parameter block (A0) and the driver's control entry (A1).
extern uint32_t CurrentParamBlock;
extern uint32_t CurrentControlEntry;
// The stub addresses in the order Open, Prime, Control, Status, Close; 0 before the patch.
extern uint32_t DriverStubs[5];
// The driver variables that Open allocated in the guest's system heap, 0 before.
extern uint32_t DriverVariables;

// Offsets within the driver resource.
constexpr uint32_t kDriverStubArea = 0x18;
constexpr uint32_t kDriverTrampoline = 0x2C;  // the trap bridge's word, behind the five stubs

// Result codes of the guest's Device Manager.
constexpr int16_t kNoErr = 0;
constexpr int16_t kKillRequest = -1;
constexpr int16_t kControlErr = -17;
constexpr int16_t kStatusErr = -18;
constexpr int16_t kCloseErr = -24;
constexpr int16_t kIoErr = -36;
constexpr int16_t kWritePrErr = -44;
constexpr int16_t kParamErr = -50;
constexpr int16_t kNoSuchDriveErr = -56;
constexpr int16_t kOffLineErr = -65;
constexpr int16_t kMemFullErr = -108;

// 1 when the A-line word at the PC was the first lookup of the ".Sony" DRVR resource in this
// boot: the lookup has run and the driver is patched. 0 leaves the word to the guest.
int TryPatchFloppyDriver();
// Rewrites the driver's routine offsets to the planted stubs; the driver is reached through the
// handle that the guest's lookup left at A7. Patches nothing when the lookup found no driver.
void PatchFloppyDriver();
// 1 when the PC is one of the stubs of the patched driver and its routine has been served.
int DispatchDriverEntry();

// 1 when the drive (1 to 4) holds an image, 0 when not, -1 for any other drive number. Only
// reads a flag, so the keyboard interrupt may call it.
int DriveHasImage(int drive);
// Inserts the image file into the drive and marks the disk new; only once the guest has opened
// the driver. An image that cannot be inserted is reported on the error stream.
void DiskInsert(int drive, const char* path);
void DiskEject(int drive);

// Posts a disk-inserted event for every drive whose disk is new (every ninth tick, and at each
// insertion). While the guest masks interrupts above the VIA's level nothing is posted: the
// disks stay new, so a later tick posts them.
void PostDiskInsertEvents();

int DiskDriverInit();
void DiskDriverReset();
