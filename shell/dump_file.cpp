// The dump files of the monitor: raw guest bytes, written as the program writes every file of
// the user's, and never over one of its own.
#include "shell/dump_file.h"

#include <cstdio>
#include <string>

#include "base/configuration.h"
#include "base/file_replacement.h"
#include "machine/rtc.h"
#include "shell/config.h"

namespace {

struct OwnFile {
  const char* what;
  const std::string& name;
};

// What the target is of the program's own files, null for none: a dump named as one of them
// (through a link, say) would put guest memory in the place of the settings or an image. Each is
// compared as the file it leads to, so that a link or a second name is found too.
const char* OwnFileAt(const FoundFile& target) {
  const OwnFile own[] = {
      {"the configuration file", ConfigFileName}, {"the parameter-RAM file", PramFileName},
      {"a ROM image", Config.ROMPath1},           {"a ROM image", Config.ROMPath2},
      {"a ROM image", Config.ROMPath3},           {"a disk image", Config.DrivePath1},
      {"a disk image", Config.DrivePath2},        {"a disk image", Config.DrivePath3},
      {"a disk image", Config.DrivePath4},
  };
  for (const OwnFile& file : own) {
    if (file.name.empty()) continue;
    FoundFile found;
    FindFile(file.name.c_str(), found);
    if (SameFile(found, target)) return file.what;
  }
  return nullptr;
}

// Why the dump may not go to the target, empty when it may.
std::string WhyNotDumped(const FileTarget& target) {
  if (!target.why_not.empty()) return target.why_not;
  if (const char* why = WhyNotWritable(target); *why) return why;
  if (const char* own = OwnFileAt(target)) return std::string("it is ") + own;
  return "";
}

}  // namespace

void WriteDumpFile(const char* name, const uint8_t* data, size_t size) {
  const FileTarget target = FindFileTarget(name);
  const std::string why_not = WhyNotDumped(target);
  if (!why_not.empty()) {
    std::fprintf(stderr, "Kelb: The %s could not be created (%s).\n", name, why_not.c_str());
    return;
  }
  if (!data) {
    std::fprintf(stderr, "Kelb: The %s could not be written (no guest memory).\n", name);
    return;
  }
  if (const int error = ReplaceFileContents(target, data, size); error != 0)
    std::fprintf(stderr, "Kelb: The %s could not be written (%s).\n", name, ReplacementErrorText(error));
}
