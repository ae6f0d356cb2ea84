// The configuration file: read at start into the settings record, written back at every end
// that writes it.
#pragma once

#include <cstddef>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/configuration.h"

// The configuration file's name, "Kelb.cfg" unless the command line names another.
extern std::string ConfigFileName;

// A hot key's name as the configuration file writes it ("F9"), "" for a code that names none.
std::string HotKeyName(uint16_t scan_code);

// The longest line a configuration file may hold, line feed not counted: far above any real
// setting, and a bound for a file that is no text at all.
constexpr size_t kMaxConfigLine = 65536;
// The longest path a setting may hold: its written line, key and " = " included, must fit the
// bound above.
constexpr size_t kMaxConfigPath = kMaxConfigLine - 32;

// Stores the defaults and reads the file. Lines that the reader cannot take are named on
// standard error; a file of another kind is not read. A clash of keys ends the program
// (status 0).
void ReadConfig(const std::string& file_name);

// Replaces the file with one written from the current settings: a new file is written beside
// it and renamed over it, so the old file stays whole until the new one is complete. Only a
// configuration file, or a name where no file is, is replaced. False when nothing was saved,
// with the reason in why.
bool WriteConfig(const std::string& file_name, std::string* why = nullptr);

// What a write of the configuration file under this name replaces, by the writer's own rules:
// the file a symbolic link points at, whether it exists (then with its status), and why it may
// not be replaced (empty when it may: a configuration file the user has not made read-only, or
// a name where no file is).
struct ConfigFileTarget {
  std::string path;
  bool exists = false;
  struct stat status {};
  std::string why_not;
};
ConfigFileTarget FindConfigFileTarget(const std::string& file_name);
// The mode of a new file: what the process's file-creation mask leaves of 0666.
mode_t NewConfigFileMode();

// ---- The reader and the writer without files of their own (tests, fuzzing) ---------------

// What reading a stream as a configuration file found; prints nothing and stores nothing.
struct ConfigReading {
  bool is_configuration = true;  // false: the text is of another kind and must be left alone
  std::string why_not;           // why it is no configuration file
  Configuration settings{};      // the start settings with the file's settings applied
  std::vector<std::string> notes;  // the first lines the reader could not take, each "line N ..."
  size_t more_notes = 0;           // how many more there were
  bool clash = false;              // two hot keys, or the two modifiers, on one key
};

// The defaults of every key but ROMPath2 and ROMPath3, stored into the settings.
void StoreConfigDefaults(Configuration& settings);
// Reads the stream line by line, starting from the given settings.
ConfigReading ReadConfigStream(std::FILE* file, const Configuration& start);
// Writes the whole file's text for the settings; false when a write failed.
bool WriteConfigStream(std::FILE* file, const Configuration& settings);
