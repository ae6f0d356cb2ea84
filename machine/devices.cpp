// The two fixed device lists. Guest RAM and the ROM image take their settings from the
// configuration here, so that the memory map knows nothing of it.
#include "machine/devices.h"

#include "base/configuration.h"
#include "cpu/m68k.h"
#include "floppy/disk_driver.h"
#include "host/host.h"
#include "machine/iwm.h"
#include "machine/rtc.h"
#include "machine/scc.h"
#include "machine/scsi.h"
#include "machine/time_base.h"
#include "machine/via.h"
#include "memory/io_decoder.h"
#include "memory/memory.h"
#include "memory/ram_rom.h"

namespace {

int InitRam() { return RamInit(Config.RAMSize); }
int InitRom() { return RomLoad(CurrentRomPath()); }
// The ROM's reset runs before the floppy driver's, which forgets the patch.
void ResetRom() { RomReset(FloppyDriverPatched, CurrentRomPath()); }
void ResetMemoryMap() { MemoryInit(); }

// Every module of the emulated machine that takes part in start-up and reset, in the fixed
// order of both lists. The host hook has no init; the others return an error count.
struct DeviceEntry {
  int (*init)();
  void (*reset)();
};

constexpr DeviceEntry kDevices[] = {
    {InitRam, RamReset},           {InitRom, ResetRom},           {IwmInit, IwmReset},
    {SccInit, SccReset},           {ScsiInit, ScsiReset},         {ViaInit, ViaReset},
    {RtcInit, RtcReset},           {MemoryInit, ResetMemoryMap},  {nullptr, ResetHost},
    {TimeBaseInit, TimeBaseReset}, {DiskDriverInit, DiskDriverReset},
};

constexpr DeviceRegisters kDeviceModels[kDeviceAreaCount] = {
    {ScsiReadLong, ScsiReadWord, ScsiReadByte, ScsiWriteLong, ScsiWriteWord, ScsiWriteByte},
    {SccReadLong, SccReadWord, SccReadByte, SccWriteLong, SccWriteWord, SccWriteByte},
    {ViaReadLong, ViaReadWord, ViaReadByte, ViaWriteLong, ViaWriteWord, ViaWriteByte},
    {IwmReadLong, IwmReadWord, IwmReadByte, IwmWriteLong, IwmWriteWord, IwmWriteByte},
};

}  // namespace

void InstallDeviceRegisters() { InstallIoDevices(kDeviceModels); }

int InitAllDevices() {
  int errors = 0;
  for (const DeviceEntry& device : kDevices)
    if (device.init) errors += device.init();
  return errors;
}

void ResetAllDevices() {
  for (const DeviceEntry& device : kDevices) device.reset();
}

void RestartMachine() { m68k_reset_machine(); }
