// What the program tells a user who is finding the way.
#include "shell/guidance.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>

#include "base/configuration.h"
#include "base/message_text.h"
#include "shell/config.h"

namespace {

std::string CurrentFolder() {
  char folder[PATH_MAX];
  return getcwd(folder, sizeof folder) ? Quoted(folder, SIZE_MAX) : "the current folder";
}

}  // namespace

// The loader tries the path that CurrentROMPath chooses and then Kelb.ROM in the current folder.
std::string RomNotFoundLine(const std::string& path) {
  const std::string setting(ConfigKeyName(CurrentRomPathField()));
  const std::string folder = CurrentFolder();
  std::string looked;
  if (path.empty()) looked = "Kelb.ROM in " + folder + " (" + setting + " is empty)";
  else if (path == "Kelb.ROM") looked = "Kelb.ROM in " + folder + " (" + setting + ")";
  else looked = setting + " " + Quoted(path) + " and Kelb.ROM in " + folder;
  return "Kelb: Looked for " + looked + "; Kelb needs a 131072-byte Mac Plus ROM named Kelb.ROM there or named in " +
         ConfigFileName + " (ROMPath1 to ROMPath3, CurrentROMPath).";
}

void SayWindowKeys() {
  const std::string monitor = HotKeyName(Config.Debugger);
  const std::string shut_down = HotKeyName(Config.ShutDown);
  if (monitor.empty() || shut_down.empty()) return;
  std::fprintf(stderr, "Kelb: Keys in the window: %s stops into the monitor in this terminal, %s shuts down.\n",
               monitor.c_str(), shut_down.c_str());
}
