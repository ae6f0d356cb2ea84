// The program's entry, the connection of the layers at start-up and the normal end.
#include "shell/lifecycle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

#include "cpu/m68k.h"
#include "floppy/trap_hooks.h"
#include "host/host.h"
#include "host/recorded_work.h"
#include "machine/devices.h"
#include "machine/time_base.h"
#include "memory/io_decoder.h"
#include "memory/memory.h"
#include "shell/command_line.h"
#include "shell/config.h"
#include "shell/monitor.h"

namespace {

// What the fatal end needs to save the settings with system calls alone, made on the main flow
// with the rules of the configuration writer: the file to replace (a link's target), the
// settings' text, and whether the file may be replaced at all: only a configuration file that
// the user has not made read-only, or a name where no file is.
bool PrepareConfigForFatalEnd(ConfigForFatalEnd& out) {
  out = {};
  out.name = ConfigFileName;
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  if (!stream) return false;
  const bool written = WriteConfigStream(stream, Config);
  std::fclose(stream);
  if (written) out.text.assign(buffer, size);
  std::free(buffer);
  if (!written) return false;

  const mode_t mask = umask(0);
  umask(mask);
  out.new_file_mode = 0666 & ~mask;
  struct stat status;
  if (lstat(out.name.c_str(), &status) != 0) {
    if (errno != ENOENT) out.why_not = std::strerror(errno);
    out.target = out.name;
    return true;
  }
  char* real = realpath(out.name.c_str(), nullptr);
  if (!real || stat(real, &status) != 0) {
    out.why_not = std::strerror(errno);
    std::free(real);
    return true;
  }
  out.target = real;
  std::free(real);
  out.exists = true;
  out.mode = status.st_mode & 07777;
  out.owner = status.st_uid;
  out.group = status.st_gid;
  const int fd = open(out.target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "r");
  if (!file) {
    out.why_not = "it could not be read (" + std::string(std::strerror(errno)) + ")";
    if (fd >= 0) close(fd);
  } else if (!S_ISREG(status.st_mode)) {
    out.why_not = S_ISDIR(status.st_mode) ? "it is not a configuration file (a directory)"
                                          : "it is not a configuration file (not a regular file)";
  } else if (const ConfigReading found = ReadConfigStream(file, Configuration{}); !found.is_configuration) {
    out.why_not = "it is not a configuration file (" + found.why_not + ")";
  } else if ((status.st_mode & 0222) == 0 || access(out.target.c_str(), W_OK) != 0) {
    out.why_not = "it is read-only";
  }
  if (file) std::fclose(file);
  return true;
}

}  // namespace

void InstallLayerHooks() {
  BankTablesChanged = m68k_remap_program_counter;
  InterruptAcknowledge = m68k_acknowledge_interrupt;
  InstallDeviceRegisters();
  m68k_hooks = {ResetAllDevices, RunPendingHostWork, HostIdle,      TimeBaseStoppedTime,
                ALineTrapHook,   IllegalWordHook,    RestoreConsole};
  FatalEndConfig = PrepareConfigForFatalEnd;
}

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
