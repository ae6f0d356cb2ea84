// The configuration file: read at start into the settings record, written back at every end
// that writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/configuration.h"
#include "base/file_replacement.h"

// The configuration file's name, "Kelb.cfg" unless the command line names another.
extern std::string ConfigFileName;

// A hot key's name as the configuration file writes it ("F9"), "" for a code that names none.
std::string HotKeyName(uint16_t scan_code);

// A field of the settings record, of any of its types.
using ConfigField = std::variant<uint16_t Configuration::*, uint8_t Configuration::*, std::string Configuration::*>;
// The key under which the file holds the field ("RAMSize").
std::string_view ConfigKeyName(ConfigField field);

// The longest line a configuration file may hold, line feed not counted: far above any real
// setting, and a bound for a file that is no text at all.
constexpr size_t kMaxConfigLine = 65536;
// The longest path a setting may hold: its written line, key and " = " included, must fit the
// bound above.
constexpr size_t kMaxConfigPath = kMaxConfigLine - 32;

// Stores the defaults and reads the file. Lines that the reader cannot take are named on
// standard error; a file of another kind is not read. A clash of keys ends the program
// (kExitUsageError).
void ReadConfig(const std::string& file_name);

// Replaces the file with one written from the current settings, by the rules of
// FindConfigFileTarget and ReplaceFileContents: the old file stays whole until the new one is
// complete. Only a configuration file, or a name where no file is, is replaced. False when
// nothing was saved, with the reason in why.
bool WriteConfig(const std::string& file_name, std::string* why = nullptr);

// What a write of the configuration file under this name replaces, by the rules of every writer
// of the user's files (a link's target) and its own: an existing file is replaced only when it is
// a configuration file. why_not says why it may not be written, empty when it may.
FileTarget FindConfigFileTarget(const std::string& file_name);
// Why the existing file under the path may not be replaced by the configuration writer, in the
// buffer, empty when it may: it is no configuration file, or cannot be read. The reader's decision,
// made with system calls and fixed buffers alone, so that the fatal end can make it again when it
// saves.
void WhyNotConfigurationFile(const char* path, char* why, size_t capacity);
// A buffer that holds every reason it gives.
constexpr size_t kConfigWhyNotCapacity = 256;
// The whole file's text for the settings; false when it could not be made.
bool ConfigFileText(const Configuration& settings, std::string& text);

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

// The defaults of the keys that have one, stored into the settings; the second and third ROM
// paths have none and keep what they hold.
void StoreConfigDefaults(Configuration& settings);
// Reads the stream line by line, starting from the given settings.
ConfigReading ReadConfigStream(std::FILE* file, const Configuration& start);
// Writes the whole file's text for the settings; false when a write failed.
bool WriteConfigStream(std::FILE* file, const Configuration& settings);
