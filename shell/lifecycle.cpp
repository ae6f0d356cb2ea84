// The program's entry, the connection of the layers at start-up and the normal end.
#include "shell/lifecycle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cpu/m68k.h"
#include "floppy/disk_driver.h"
#if KELB_FPU_68881
#include "fpu/fpu.h"
#endif
#include "host/host.h"
#include "host/recorded_work.h"
#include "machine/devices.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "machine/rtc.h"
#include "machine/time_base.h"
#include "machine/via_wiring.h"
#include "memory/io_decoder.h"
#include "memory/memory.h"
#include "memory/ram_rom.h"
#include "shell/command_line.h"
#include "shell/config.h"
#include "shell/guidance.h"
#include "shell/monitor.h"

namespace {

// What the fatal end needs to save the settings with system calls alone, made on the main flow
// by the configuration writer's rules: the file to write (a link's target) and whether it may
// be written at all, the settings' text, and the writer's check for a file that changed since.
bool PrepareConfigForFatalEnd(ConfigForFatalEnd& out) {
  out.name = ConfigFileName;
  out.target = FindConfigFileTarget(out.name);
  out.why_not_replaced = WhyNotConfigurationFile;
  return ConfigFileText(Config, out.text);
}

// A launcher or a service manager may start the program with a standard stream closed; the next
// file opened would take its number, and the messages would be written into a disk image, or the
// monitor would read the window system's connection as commands. Each closed one is opened on
// /dev/null before anything else opens a file.
void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0 || opened == fd) continue;
    dup2(opened, fd);  // only when a lower one could not be opened
    close(opened);
  }
}

}  // namespace

void InstallLayerHooks() {
  BankTablesChanged = m68k_remap_program_counter;
  InterruptAcknowledge = m68k_acknowledge_interrupt;
  InstallDeviceRegisters();
  m68k_hooks = {ResetAllDevices,      RunPendingHostWork,  HostIdle,      TimeBaseStoppedTime,
                TryPatchFloppyDriver, DispatchDriverEntry, RestoreConsole};
  HostOut = {HostTimerTick, PostMacEvent, RestartMachine, PrepareConfigForFatalEnd, NormalEnd, DriveHasImage};
  TimeBaseOut = {StopIntervalTimer,  InstallTimerInterrupt, MouseSetGuestPosition, CopyScreenToVga,
                 ViaInterruptSource, PostDiskInsertEvents,  RtcTickSecond};
#if KELB_FPU_68881
  m68k_fpu = {fpu_general, fpu_scc, fpu_dbcc, fpu_trapcc, fpu_bcc, fpu_save, fpu_restore};
#endif
  RomNotFoundNote = RomNotFoundLine;
}

void QuitEmulator(int exit_status) {
  std::string why;
  if (WriteConfig(ConfigFileName, &why))
    std::fprintf(stderr, "Kelb: quit ok.\nKelb: %s saved.\n", ConfigFileName.c_str());
  else
    std::fprintf(stderr, "Kelb: quit ok.\nKelb: %s could not be saved: %s.\n", ConfigFileName.c_str(), why.c_str());
  RestoreDefaultSignals();
  std::exit(exit_status);
}

void NormalEnd() {
  RestoreHost();
  QuitEmulator(0);
}

int KelbMain(int argc, char** argv) {
  InstallBrokenPipeHandler();
  OpenClosedStandardStreams();
  InstallLayerHooks();
  ParseCommandLine(argc, argv);
  ReadConfig(ConfigFileName);
  InstallExceptionHandler();
  if (InitAllDevices() != 0) {
    std::fputs("Kelb: Sorry, errors encountered - cannot continue.\n", stderr);
    QuitEmulator(kExitCannotStart);
  }
  m68k_reset_machine();
  m68k_build_handler_table();
  StartHost();
  if (HostHasWindow()) SayWindowKeys();
  DebuggerFlag = 0;
  DebuggerLoop();
  NormalEnd();
}
