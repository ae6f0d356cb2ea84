// The program's entry, the connection of the layers at start-up and the normal end.
#include "shell/lifecycle.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cpu/m68k.h"
#include "floppy/trap_hooks.h"
#include "host/host.h"
#include "host/recorded_work.h"
#include "machine/devices.h"
#include "memory/io_decoder.h"
#include "memory/memory.h"
#include "shell/command_line.h"
#include "shell/config.h"
#include "shell/monitor.h"

namespace {

// The configuration file as WriteConfig makes it, for the fatal end to write: made through a
// file of its own in the temporary folder, since the writer takes a name.
bool ConfigFileTextForFatalEnd(std::string& name, std::string& text) {
  std::error_code error;
  std::string path = (std::filesystem::temp_directory_path(error) / "kelb-cfg-XXXXXX").string();
  const int fd = error ? -1 : mkstemp(path.data());
  if (fd < 0) return false;
  close(fd);
  WriteConfig(path);
  std::ifstream file(path, std::ios::binary);
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  const bool made = !file.bad() && !text.empty();
  file.close();
  std::filesystem::remove(path, error);
  name = ConfigFileName;
  return made;
}

}  // namespace

void InstallLayerHooks() {
  BankTablesChanged = m68k_remap_program_counter;
  InterruptAcknowledge = m68k_acknowledge_interrupt;
  InstallDeviceRegisters();
  m68k_hooks = {ResetAllDevices, RunPendingHostWork, HostIdle, ALineTrapHook, IllegalWordHook, RestoreConsole};
  MakeConfigFileText = ConfigFileTextForFatalEnd;
}

void QuitEmulator() {
  WriteConfig(ConfigFileName);
  std::fprintf(stderr, "Kelb: quit ok.\nKelb: %s saved.\n", ConfigFileName.c_str());
  RestoreDefaultSignals();
  std::exit(0);
}

void NormalEnd() {
  RestoreHost();
  QuitEmulator();
}

int KelbMain(int argc, char** argv) {
  InstallLayerHooks();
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
