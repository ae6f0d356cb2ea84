// The configuration file: defaults, the line reader with its two clash checks, and the writer
// that rewrites the whole file, comments included.
#include "shell/config.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string_view>
#include <type_traits>

std::string ConfigFileName = "Kelb.cfg";

namespace {

// ---- Values -------------------------------------------------------------------------------

struct FunctionKey {
  const char* name;
  uint16_t scan_code;
};

constexpr FunctionKey kFunctionKeys[] = {
    {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E},  {"F5", 0x3F},  {"F6", 0x40},
    {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44}, {"F11", 0x57}, {"F12", 0x58},
};

std::optional<uint16_t> ScanCodeOf(std::string_view name) {
  for (const FunctionKey& key : kFunctionKeys)
    if (name == key.name) return key.scan_code;
  return std::nullopt;
}

// Only the reader stores scan codes and it stores only known ones; an unknown code is written as
// an empty value, which reads back as "no setting".
const char* NameOfScanCode(uint16_t scan_code) {
  for (const FunctionKey& key : kFunctionKeys)
    if (key.scan_code == scan_code) return key.name;
  return "";
}

// Values are compared as written: "2" is accepted where "02" or " 2" is not.
std::optional<int> AcceptedNumber(std::string_view value, std::initializer_list<int> accepted) {
  for (int number : accepted)
    if (value == std::to_string(number)) return number;
  return std::nullopt;
}

// The eight hot keys, which must all differ.
constexpr uint16_t Configuration::*kHotKeys[] = {
    &Configuration::InsertDisk1, &Configuration::InsertDisk2, &Configuration::InsertDisk3,
    &Configuration::InsertDisk4, &Configuration::Debugger,    &Configuration::ShutDown,
    &Configuration::InterruptKey, &Configuration::ResetKey,
};

// ---- Storing one key -----------------------------------------------------------------------

using StoreValue = void (*)(const std::string& value);

void StoreSkipMemoryTest(const std::string& value) { Config.SkipMemoryTest = value == "1" ? 1 : 0; }

template <uint16_t Configuration::*Field>
void StoreHotKey(const std::string& value) {
  if (std::optional<uint16_t> code = ScanCodeOf(value)) Config.*Field = *code;
}

template <auto Field, int... Accepted>
void StoreNumber(const std::string& value) {
  using FieldType = std::remove_reference_t<decltype(Config.*Field)>;
  if (std::optional<int> number = AcceptedNumber(value, {Accepted...}))
    Config.*Field = static_cast<FieldType>(*number);
}

template <std::string Configuration::*Field>
void StoreWord(const std::string& value) {
  Config.*Field = value;
}

struct ConfigKey {
  const char* name;
  StoreValue store;
};

using C = Configuration;

const ConfigKey kConfigKeys[] = {
    {"SkipMemoryTest", StoreSkipMemoryTest},
    {"InsertDisk1", StoreHotKey<&C::InsertDisk1>},
    {"InsertDisk2", StoreHotKey<&C::InsertDisk2>},
    {"InsertDisk3", StoreHotKey<&C::InsertDisk3>},
    {"InsertDisk4", StoreHotKey<&C::InsertDisk4>},
    {"Debugger", StoreHotKey<&C::Debugger>},
    {"ShutDown", StoreHotKey<&C::ShutDown>},
    {"InterruptKey", StoreHotKey<&C::InterruptKey>},
    {"ResetKey", StoreHotKey<&C::ResetKey>},
    {"CommandKey", StoreNumber<&C::CommandKey, 0, 1, 2, 3, 4, 5>},
    {"OptionKey", StoreNumber<&C::OptionKey, 0, 1, 2, 3, 4, 5>},
    {"FrameRate", StoreNumber<&C::FrameRate, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10>},
    {"RAMSize", StoreNumber<&C::RAMSize, 1, 2, 4>},
    {"DrivePath1", StoreWord<&C::DrivePath1>},
    {"DrivePath2", StoreWord<&C::DrivePath2>},
    {"DrivePath3", StoreWord<&C::DrivePath3>},
    {"DrivePath4", StoreWord<&C::DrivePath4>},
    {"ROMPath1", StoreWord<&C::ROMPath1>},
    {"ROMPath2", StoreWord<&C::ROMPath2>},
    {"ROMPath3", StoreWord<&C::ROMPath3>},
    {"CurrentROMPath", StoreNumber<&C::CurrentROMPath, 1, 2, 3>},
};

void StoreSetting(const std::string& key, const std::string& value) {
  for (const ConfigKey& entry : kConfigKeys)
    if (key == entry.name) return entry.store(value);
}

// ---- Reading -------------------------------------------------------------------------------

void StoreDefaults() {
  Config.SkipMemoryTest = 0;
  Config.InsertDisk1 = 0x3B;
  Config.InsertDisk2 = 0x3C;
  Config.InsertDisk3 = 0x3D;
  Config.InsertDisk4 = 0x3E;
  Config.Debugger = 0x43;
  Config.ShutDown = 0x44;
  Config.InterruptKey = 0x57;
  Config.ResetKey = 0x58;
  Config.CommandKey = 0;
  Config.OptionKey = 3;
  Config.FrameRate = 1;
  Config.RAMSize = 1;
  Config.DrivePath1.clear();
  Config.DrivePath2.clear();
  Config.DrivePath3.clear();
  Config.DrivePath4.clear();
  Config.ROMPath1 = "Kelb.ROM";
  Config.CurrentROMPath = 1;
}

// The white-space class of the C library: blank, tab, line feed, vertical tab, form feed, CR.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

size_t SkipBlanksFrom(std::string_view text, size_t pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  return pos;
}

size_t WordEndFrom(std::string_view text, size_t pos) {
  while (pos < text.size() && !IsBlank(text[pos])) ++pos;
  return pos;
}

struct Setting {
  std::string key;
  std::string value;
};

// A key word, optional white space, "=", optional white space and a value word. A key written
// against its "=" swallows it into the key word, so such a line has no "=" after the key.
std::optional<Setting> MatchSetting(std::string_view line) {
  line = line.substr(0, line.find('\0'));  // a C string ends at its first zero byte
  size_t pos = SkipBlanksFrom(line, 0);
  const size_t key_end = WordEndFrom(line, pos);
  if (key_end == pos) return std::nullopt;
  Setting setting{std::string(line.substr(pos, key_end - pos)), {}};
  pos = SkipBlanksFrom(line, key_end);
  if (pos >= line.size() || line[pos] != '=') return std::nullopt;
  pos = SkipBlanksFrom(line, pos + 1);
  const size_t value_end = WordEndFrom(line, pos);
  if (value_end == pos) return std::nullopt;
  setting.value = std::string(line.substr(pos, value_end - pos));
  return setting;
}

bool HotKeysClash() {
  constexpr size_t count = std::size(kHotKeys);
  for (size_t i = 0; i < count; ++i)
    for (size_t j = i + 1; j < count; ++j)
      if (Config.*kHotKeys[i] == Config.*kHotKeys[j]) return true;
  return false;
}

// Both modifier keys would be served by the same PC key.
bool ModifiersClash() {
  const uint16_t command = Config.CommandKey;
  const uint16_t option = Config.OptionKey;
  return (option == 0 && command <= 2) || (option == 3 && command >= 3 && command <= 5);
}

[[noreturn]] void ConfigurationError() {
  std::fputs("Kelb: error in .cfg file: you cannot assign the same key more than once.\n", stderr);
  std::exit(0);
}

// ---- Writing -------------------------------------------------------------------------------

// One string of the file: plain text, or a format with one "%d" or one "%s".
struct TemplateLine {
  const char* format;
  int (*number)();
  const char* (*text)();
};

template <auto Field>
int NumberOf() {
  return Config.*Field;
}

template <uint16_t Configuration::*Field>
const char* HotKeyNameOf() {
  return NameOfScanCode(Config.*Field);
}

template <std::string Configuration::*Field>
const char* WordOf() {
  return (Config.*Field).c_str();
}

constexpr TemplateLine Text(const char* text) { return {text, nullptr, nullptr}; }
constexpr TemplateLine Number(const char* format, int (*number)()) { return {format, number, nullptr}; }
constexpr TemplateLine Word(const char* format, const char* (*text)()) { return {format, nullptr, text}; }

const TemplateLine kTemplate[] = {
    Text("// Kelb Configuration File\n"),
    Text("//\n"),
    Text("\n"),
    Text("// Do you wish to skip the Macintosh power-on memory \n"),
    Text("// test ?  This might be useful on slower computers  \n"),
    Text("// or when the there's a large RAM size [see below]  \n"),
    Text("// (Do memory test = 0, Skip memory test = 1).     \n\n"),
    Number("SkipMemoryTest = %d\n\n", NumberOf<&C::SkipMemoryTest>),
    Text("// Keyboard configuration: F-keys                         \n"),
    Text("// (F1..F12 ; Please do not enter the same value more than\n"),
    Text("// once).                                               \n\n"),
    Word("InsertDisk1 = %s\n", HotKeyNameOf<&C::InsertDisk1>),
    Word("InsertDisk2 = %s\n", HotKeyNameOf<&C::InsertDisk2>),
    Word("InsertDisk3 = %s\n", HotKeyNameOf<&C::InsertDisk3>),
    Word("InsertDisk4 = %s\n", HotKeyNameOf<&C::InsertDisk4>),
    Word("Debugger = %s\n", HotKeyNameOf<&C::Debugger>),
    Word("ShutDown = %s\n", HotKeyNameOf<&C::ShutDown>),
    Word("InterruptKey = %s\n", HotKeyNameOf<&C::InterruptKey>),
    Word("ResetKey = %s\n\n", HotKeyNameOf<&C::ResetKey>),
    Text("// Keyboard configuration: Modifier keys               \n"),
    Text("// (0: Left or Right Alt ; 1: Left Alt ; 2: Right Alt  \n"),
    Text("//  3: Left or Right Ctrl; 4: Left Ctrl; 5: Right Ctrl)\n"),
    Text("// Please do not enter the same value more than once.\n\n"),
    Number("CommandKey = %d\n", NumberOf<&C::CommandKey>),
    Number("OptionKey = %d\n\n", NumberOf<&C::OptionKey>),
    Text("// How many frames should be displayed? Kelb by default\n"),
    Text("// draws every frame (1) but on slower machines the\n"),
    Text("// emulation speed can be adjusted by entering a higher\n"),
    Text("// figure here. (Minimum value = 1, Maximum Value = 10).\n\n"),
    Number("FrameRate = %d\n\n", NumberOf<&C::FrameRate>),
    Text("// How much RAM do you want the emulated Mac Plus to\n"),
    Text("// have? (1 = 1 Mb, 2 = 2Mb, 4 = 4Mb).\n\n"),
    Number("RAMSize = %d\n\n", NumberOf<&C::RAMSize>),
    Text("// Which disks are in the emulated disk drives? Where\n"),
    Text("// are they located?\n\n"),
    Word("DrivePath1 = %s\n", WordOf<&C::DrivePath1>),
    Word("DrivePath2 = %s\n", WordOf<&C::DrivePath2>),
    Word("DrivePath3 = %s\n", WordOf<&C::DrivePath3>),
    Word("DrivePath4 = %s\n\n", WordOf<&C::DrivePath4>),
    Text("// And where is the Kelb.ROM file? If you have more\n"),
    Text("// than one you can put in the path for them all and\n"),
    Text("// Kelb will allow you to switch between them!\n\n"),
    Word("ROMPath1 = %s\n", WordOf<&C::ROMPath1>),
    Word("ROMPath2 = %s\n", WordOf<&C::ROMPath2>),
    Word("ROMPath3 = %s\n", WordOf<&C::ROMPath3>),
    Number("CurrentROMPath = %d\n\n", NumberOf<&C::CurrentROMPath>),
    Text("\n"),
    Text("// End of File"),
};

void WriteTemplateLine(std::FILE* file, const TemplateLine& line) {
  if (line.number) std::fprintf(file, line.format, line.number());
  else if (line.text) std::fprintf(file, line.format, line.text());
  else std::fputs(line.format, file);
}

}  // namespace

void ReadConfig(const std::string& file_name) {
  StoreDefaults();
  std::ifstream file(file_name);
  if (!file) return;
  // Whole lines, however long: a path that the writer wrote must read back unchanged.
  for (std::string line; std::getline(file, line);) {
    const std::optional<Setting> setting = MatchSetting(line);
    if (!setting) continue;
    StoreSetting(setting->key, setting->value);
    if (HotKeysClash() || ModifiersClash()) ConfigurationError();
  }
}

void WriteConfig(const std::string& file_name) {
  std::FILE* file = std::fopen(file_name.c_str(), "w");
  if (!file) return;
  for (const TemplateLine& line : kTemplate) WriteTemplateLine(file, line);
  std::fclose(file);
}
