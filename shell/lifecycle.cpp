// The program's entry, the two fixed device lists and the normal end.
#include "shell/lifecycle.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cpu/m68k.h"
#include "floppy/disk_driver.h"
#include "host/host.h"
#include "machine/iwm.h"
#include "machine/rtc.h"
#include "machine/scc.h"
#include "machine/scsi.h"
#include "machine/time_base.h"
#include "machine/via.h"
#include "memory/memory.h"
#include "memory/ram_rom.h"
#include "shell/command_line.h"
#include "shell/config.h"
#include "shell/monitor.h"

namespace {

void MemoryReset() { MemoryInit(); }

// Every module of the emulated machine that takes part in start-up and reset, in the fixed
// order of both lists. The host hook has no init; the others return an error count.
struct DeviceEntry {
  int (*init)();
  void (*reset)();
};

constexpr DeviceEntry kDevices[] = {
    {RamInit, RamReset},         {RomLoad, RomReset},           {IwmInit, IwmReset},
    {SccInit, SccReset},         {ScsiInit, ScsiReset},         {ViaInit, ViaReset},
    {RtcInit, RtcReset},         {MemoryInit, MemoryReset},     {nullptr, ResetHost},
    {TimeBaseInit, TimeBaseReset}, {DiskDriverInit, DiskDriverReset},
};

}  // namespace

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

void QuitEmulator() {
  std::string why;
  if (WriteConfig(ConfigFileName, &why))
    std::fprintf(stderr, "Kelb: quit ok.\nKelb: %s saved.\n", ConfigFileName.c_str());
  else
    std::fprintf(stderr, "Kelb: quit ok.\nKelb: %s could not be saved: %s.\n", ConfigFileName.c_str(), why.c_str());
  RestoreDefaultSignals();
  std::exit(0);
}

void NormalEnd() {
  RestoreHost();
  QuitEmulator();
}

int KelbMain(int argc, char** argv) {
  ParseCommandLine(argc, argv);
  ReadConfig(ConfigFileName);
  InstallExceptionHandler();
  if (InitAllDevices() != 0) {
    std::fputs("Kelb: Sorry, errors encountered - cannot continue.\n", stderr);
    QuitEmulator();
  }
  m68k_reset_machine();
  m68k_build_handler_table();
  StartHost();
  DebuggerFlag = 0;
  DebuggerLoop();
  NormalEnd();
}
