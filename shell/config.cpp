// The configuration file: defaults, the line reader with its two clash checks, and the writer
// that replaces the whole file, comments included.
#include "shell/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/file_replacement.h"
#include "base/message_text.h"
#include "shell/exit_status.h"

std::string ConfigFileName = "Kelb.cfg";

namespace {

using C = Configuration;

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

// Values are compared as written: "2" is accepted where "02" or "+2" is not.
std::optional<int> AcceptedNumber(std::string_view value, std::initializer_list<int> accepted) {
  for (int number : accepted)
    if (value == std::to_string(number)) return number;
  return std::nullopt;
}

// The eight hot keys, which must all differ.
constexpr uint16_t Configuration::*kHotKeys[] = {
    &C::InsertDisk1, &C::InsertDisk2, &C::InsertDisk3, &C::InsertDisk4,
    &C::Debugger,    &C::ShutDown,    &C::InterruptKey, &C::ResetKey,
};

// ---- Storing one key -----------------------------------------------------------------------

// Stores the value; false when the key does not take it. A note tells the user what became of
// the value when it was not taken as written.
using StoreValue = bool (*)(Configuration& settings, std::string_view value, std::string& note);

bool StoreSkipMemoryTest(Configuration& settings, std::string_view value, std::string& note) {
  settings.SkipMemoryTest = value == "1" ? 1 : 0;
  if (value != "0" && value != "1") note = "SkipMemoryTest takes 0 or 1; " + Quoted(value) + " is read as 0";
  return true;
}

template <uint16_t Configuration::*Field>
bool StoreHotKey(Configuration& settings, std::string_view value, std::string&) {
  const std::optional<uint16_t> code = ScanCodeOf(value);
  if (code) settings.*Field = *code;
  return code.has_value();
}

template <auto Field, int... Accepted>
bool StoreNumber(Configuration& settings, std::string_view value, std::string&) {
  using FieldType = std::remove_reference_t<decltype(settings.*Field)>;
  const std::optional<int> number = AcceptedNumber(value, {Accepted...});
  if (number) settings.*Field = static_cast<FieldType>(*number);
  return number.has_value();
}

template <std::string Configuration::*Field>
bool StorePath(Configuration& settings, std::string_view value, std::string&) {
  if (value.size() > kMaxConfigPath) return false;
  settings.*Field = std::string(value);
  return true;
}

struct ConfigKey {
  const char* name;
  StoreValue store;
  const char* accepted;  // the values it takes, for the message; null for a path
};

constexpr const char* kFunctionKeyRange = "F1 to F12";
constexpr const char* kModifierRange = "0 to 5";

const ConfigKey kConfigKeys[] = {
    {"SkipMemoryTest", StoreSkipMemoryTest, "0 or 1"},
    {"InsertDisk1", StoreHotKey<&C::InsertDisk1>, kFunctionKeyRange},
    {"InsertDisk2", StoreHotKey<&C::InsertDisk2>, kFunctionKeyRange},
    {"InsertDisk3", StoreHotKey<&C::InsertDisk3>, kFunctionKeyRange},
    {"InsertDisk4", StoreHotKey<&C::InsertDisk4>, kFunctionKeyRange},
    {"Debugger", StoreHotKey<&C::Debugger>, kFunctionKeyRange},
    {"ShutDown", StoreHotKey<&C::ShutDown>, kFunctionKeyRange},
    {"InterruptKey", StoreHotKey<&C::InterruptKey>, kFunctionKeyRange},
    {"ResetKey", StoreHotKey<&C::ResetKey>, kFunctionKeyRange},
    {"CommandKey", StoreNumber<&C::CommandKey, 0, 1, 2, 3, 4, 5>, kModifierRange},
    {"OptionKey", StoreNumber<&C::OptionKey, 0, 1, 2, 3, 4, 5>, kModifierRange},
    {"FrameRate", StoreNumber<&C::FrameRate, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10>, "1 to 10"},
    {"RAMSize", StoreNumber<&C::RAMSize, 1, 2, 4>, "1, 2 or 4"},
    {"DrivePath1", StorePath<&C::DrivePath1>, nullptr},
    {"DrivePath2", StorePath<&C::DrivePath2>, nullptr},
    {"DrivePath3", StorePath<&C::DrivePath3>, nullptr},
    {"DrivePath4", StorePath<&C::DrivePath4>, nullptr},
    {"ROMPath1", StorePath<&C::ROMPath1>, nullptr},
    {"ROMPath2", StorePath<&C::ROMPath2>, nullptr},
    {"ROMPath3", StorePath<&C::ROMPath3>, nullptr},
    {"CurrentROMPath", StoreNumber<&C::CurrentROMPath, 1, 2, 3>, "1, 2 or 3"},
};

const ConfigKey* FindKey(std::string_view name) {
  for (const ConfigKey& key : kConfigKeys)
    if (name == key.name) return &key;
  return nullptr;
}

// ---- Reading one line ----------------------------------------------------------------------

// The white-space class of the C library: blank, tab, line feed, vertical tab, form feed, CR.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

enum class LineKind { kBlank, kSetting, kOther };

struct LineResult {
  LineKind kind = LineKind::kBlank;
  bool names_a_key = false;  // the line's first word is one of the keys
  bool ignored = false;      // the line changed nothing
  std::string note;          // what the user is told about the line, empty for nothing
};

LineResult Ignored(LineResult result, std::string note) {
  result.ignored = true;
  result.note = std::move(note);
  return result;
}

// A key, blanks, "=", and a value that runs to the end of the line (surrounding blanks
// trimmed), so that a path may hold blanks. Comment lines ("//") and blank lines hold nothing.
LineResult ReadLine(std::string_view line, Configuration& settings) {
  LineResult result;
  line = Trimmed(line);
  if (line.empty() || line.starts_with("//")) return result;
  result.kind = LineKind::kOther;
  size_t key_end = 0;
  while (key_end < line.size() && !IsBlank(line[key_end])) ++key_end;
  const std::string_view word = line.substr(0, key_end);
  if (const size_t equals = word.find('='); equals != std::string_view::npos) {
    const std::string_view key = word.substr(0, equals);
    result.names_a_key = FindKey(key) != nullptr;
    if (!result.names_a_key) return Ignored(result, "not a \"key = value\" setting");
    return Ignored(result, "a blank is needed between " + std::string(key) + " and \"=\"");
  }
  const ConfigKey* key = FindKey(word);
  result.names_a_key = key != nullptr;
  const std::string_view rest = Trimmed(line.substr(key_end));
  if (!rest.starts_with('=')) return Ignored(result, "not a \"key = value\" setting");
  if (!key) return Ignored(result, "unknown key " + Quoted(word));
  result.kind = LineKind::kSetting;
  const std::string_view value = Trimmed(rest.substr(1));
  // The writer writes an empty path as its key and "=": the path stays as it is.
  if (value.empty()) return Ignored(result, key->accepted ? "no value for " + std::string(key->name) : "");
  if (key->store(settings, value, result.note)) return result;
  if (!key->accepted)
    return Ignored(result, std::string(key->name) + " is longer than " + std::to_string(kMaxConfigPath) + " bytes");
  return Ignored(result, std::string(key->name) + " takes " + key->accepted + ", not " + Quoted(value));
}

bool HotKeysClash(const Configuration& settings) {
  constexpr size_t count = std::size(kHotKeys);
  for (size_t i = 0; i < count; ++i)
    for (size_t j = i + 1; j < count; ++j)
      if (settings.*kHotKeys[i] == settings.*kHotKeys[j]) return true;
  return false;
}

// Both modifier keys would be served by the same PC key.
bool ModifiersClash(const Configuration& settings) {
  const uint16_t command = settings.CommandKey;
  const uint16_t option = settings.OptionKey;
  return (option == 0 && command <= 2) || (option == 3 && command >= 3 && command <= 5);
}

// ---- Reading the stream --------------------------------------------------------------------

enum class LineEnd { kLine, kEnd, kTooLong, kZeroByte, kReadError };

// One line without its line feed, at most kMaxConfigLine bytes.
LineEnd NextLine(std::FILE* file, std::string& line) {
  line.clear();
  for (int c; (c = std::getc(file)) != EOF;) {
    if (c == '\n') return LineEnd::kLine;
    if (c == '\0') return LineEnd::kZeroByte;
    if (line.size() == kMaxConfigLine) return LineEnd::kTooLong;
    line.push_back(static_cast<char>(c));
  }
  if (std::ferror(file)) return LineEnd::kReadError;
  return line.empty() ? LineEnd::kEnd : LineEnd::kLine;
}

constexpr size_t kNotesKept = 20;

void AddNote(ConfigReading& reading, size_t line_number, const LineResult& line) {
  if (reading.notes.size() < kNotesKept)
    reading.notes.push_back("line " + std::to_string(line_number) + (line.ignored ? " ignored: " : ": ") + line.note);
  else
    ++reading.more_notes;
}

ConfigReading NotConfiguration(ConfigReading reading, const Configuration& start, std::string why) {
  reading.is_configuration = false;
  reading.why_not = std::move(why);
  reading.settings = start;
  StoreConfigDefaults(reading.settings);
  reading.notes.clear();
  reading.more_notes = 0;
  reading.clash = false;
  return reading;
}

// ---- Writing -------------------------------------------------------------------------------

// One string of the file: plain text, or a format with one "%d" or one "%s".
struct TemplateLine {
  const char* format;
  int (*number)(const Configuration&);
  const char* (*text)(const Configuration&);
};

template <auto Field>
int NumberOf(const Configuration& settings) {
  return settings.*Field;
}

template <uint16_t Configuration::*Field>
const char* HotKeyNameOf(const Configuration& settings) {
  return NameOfScanCode(settings.*Field);
}

template <std::string Configuration::*Field>
const char* WordOf(const Configuration& settings) {
  return (settings.*Field).c_str();
}

constexpr TemplateLine Text(const char* text) { return {text, nullptr, nullptr}; }
constexpr TemplateLine Number(const char* format, int (*number)(const Configuration&)) {
  return {format, number, nullptr};
}
constexpr TemplateLine Word(const char* format, const char* (*text)(const Configuration&)) {
  return {format, nullptr, text};
}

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

bool WriteTemplateLine(std::FILE* file, const TemplateLine& line, const Configuration& settings) {
  if (line.number) return std::fprintf(file, line.format, line.number(settings)) >= 0;
  if (line.text) return std::fprintf(file, line.format, line.text(settings)) >= 0;
  return std::fputs(line.format, file) >= 0;
}

// ---- Files ---------------------------------------------------------------------------------

std::string ErrorText(int error) { return std::strerror(error); }

// A file that exists, opened for reading: a configuration file must be a regular file. Opened
// without waiting, so that a pipe or a device under the name cannot hold the program up.
struct OpenedFile {
  std::FILE* file = nullptr;
  bool absent = false;
  std::string why_not_readable;      // set when it could not be opened or read
  std::string why_not_configuration;  // set when it is no regular file
};

OpenedFile OpenForReading(const std::string& file_name) {
  OpenedFile opened;
  const int fd = open(file_name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) opened.absent = true;
    else opened.why_not_readable = ErrorText(errno);
    return opened;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    opened.why_not_readable = ErrorText(errno);
  } else if (!S_ISREG(status.st_mode)) {
    opened.why_not_configuration = S_ISDIR(status.st_mode) ? "a directory" : "not a regular file";
  } else if (!(opened.file = fdopen(fd, "r"))) {
    opened.why_not_readable = ErrorText(errno);
  } else {
    return opened;
  }
  close(fd);
  return opened;
}

enum class FileState { kAbsent, kUnreadable, kRead };

struct FileReading {
  FileState state;
  std::string why_unreadable;
  ConfigReading reading;
};

FileReading ReadConfigFile(const std::string& file_name, const Configuration& start) {
  OpenedFile opened = OpenForReading(file_name);
  if (opened.absent) return {FileState::kAbsent, {}, {}};
  if (!opened.why_not_readable.empty()) return {FileState::kUnreadable, opened.why_not_readable, {}};
  if (!opened.why_not_configuration.empty())
    return {FileState::kRead, {}, NotConfiguration({}, start, opened.why_not_configuration)};
  ConfigReading reading = ReadConfigStream(opened.file, start);
  const int error = std::ferror(opened.file) ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(opened.file);
  if (error != 0) return {FileState::kUnreadable, ErrorText(error), {}};
  return {FileState::kRead, {}, std::move(reading)};
}

// Why an existing file may not be replaced: only a configuration file is.
std::string WhyNotConfigurationFile(const FileTarget& target) {
  const FileReading found = ReadConfigFile(target.path, Configuration{});
  if (found.state == FileState::kUnreadable) return "it could not be read (" + found.why_unreadable + ")";
  if (found.state == FileState::kRead && !found.reading.is_configuration)
    return "it is not a configuration file (" + found.reading.why_not + ")";
  return "";
}

}  // namespace

FileTarget FindConfigFileTarget(const std::string& file_name) {
  FileTarget target = FindFileTarget(file_name);
  if (target.why_not.empty() && target.exists) target.why_not = WhyNotConfigurationFile(target);
  if (target.why_not.empty()) target.why_not = WhyNotWritable(target);
  return target;
}

bool ConfigFileText(const Configuration& settings, std::string& text) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  if (!stream) return false;
  const bool written = WriteConfigStream(stream, settings);
  const bool closed = std::fclose(stream) == 0;
  if (written && closed) text.assign(buffer, size);
  std::free(buffer);
  return written && closed;
}

namespace {

// Replaces the file, or the file its link names, with one written from the settings.
bool ReplaceConfigFile(const std::string& file_name, const Configuration& settings, std::string& why) {
  const FileTarget target = FindConfigFileTarget(file_name);
  if (!target.why_not.empty()) return why = target.why_not, false;
  std::string text;
  errno = 0;
  if (!ConfigFileText(settings, text)) return why = ErrorText(errno != 0 ? errno : ENOMEM), false;
  const int error = ReplaceFileContents(target, text.data(), text.size());
  if (error != 0) return why = ErrorText(error), false;
  return true;
}

// ---- Messages ------------------------------------------------------------------------------

void PrintNotes(const std::string& file_name, const ConfigReading& reading) {
  for (const std::string& note : reading.notes) std::fprintf(stderr, "Kelb: %s %s.\n", file_name.c_str(), note.c_str());
  if (reading.more_notes > 0)
    std::fprintf(stderr, "Kelb: %s: %zu more lines like these.\n", file_name.c_str(), reading.more_notes);
}

void PrintDefaultsUsed(const std::string& file_name, const std::string& what) {
  std::fprintf(stderr, "Kelb: %s %s; the defaults are used and the file will not be rewritten.\n",
               file_name.c_str(), what.c_str());
}

[[noreturn]] void ConfigurationError() {
  std::fputs("Kelb: error in .cfg file: you cannot assign the same key more than once.\n", stderr);
  std::exit(kExitUsageError);
}

}  // namespace

std::string HotKeyName(uint16_t scan_code) { return NameOfScanCode(scan_code); }

void StoreConfigDefaults(Configuration& settings) {
  settings.SkipMemoryTest = 0;
  settings.InsertDisk1 = 0x3B;
  settings.InsertDisk2 = 0x3C;
  settings.InsertDisk3 = 0x3D;
  settings.InsertDisk4 = 0x3E;
  settings.Debugger = 0x43;
  settings.ShutDown = 0x44;
  settings.InterruptKey = 0x57;
  settings.ResetKey = 0x58;
  settings.CommandKey = 0;
  settings.OptionKey = 3;
  settings.FrameRate = 1;
  settings.RAMSize = 1;
  settings.DrivePath1.clear();
  settings.DrivePath2.clear();
  settings.DrivePath3.clear();
  settings.DrivePath4.clear();
  settings.ROMPath1 = "Kelb.ROM";
  settings.CurrentROMPath = 1;
}

// The clash checks run once, on the settings after the whole file: the writer writes the keys
// in its own order, so a check after each line could refuse a file that the program wrote.
ConfigReading ReadConfigStream(std::FILE* file, const Configuration& start) {
  ConfigReading reading;
  reading.settings = start;
  StoreConfigDefaults(reading.settings);
  bool names_a_key = false;
  bool holds_other_text = false;
  std::string line;
  for (size_t number = 1;; ++number) {
    const LineEnd end = NextLine(file, line);
    if (end == LineEnd::kEnd || end == LineEnd::kReadError) break;
    if (end == LineEnd::kZeroByte)
      return NotConfiguration(std::move(reading), start, "line " + std::to_string(number) + " holds a zero byte");
    if (end == LineEnd::kTooLong)
      return NotConfiguration(std::move(reading), start,
                              "line " + std::to_string(number) + " is longer than " + std::to_string(kMaxConfigLine) +
                                  " bytes");
    const LineResult result = ReadLine(line, reading.settings);
    names_a_key = names_a_key || result.names_a_key;
    holds_other_text = holds_other_text || result.kind != LineKind::kBlank;
    if (!result.note.empty()) AddNote(reading, number, result);
  }
  // Text without a single key is some other file named by mistake.
  if (holds_other_text && !names_a_key) return NotConfiguration(std::move(reading), start, "it holds no setting");
  reading.clash = HotKeysClash(reading.settings) || ModifiersClash(reading.settings);
  return reading;
}

bool WriteConfigStream(std::FILE* file, const Configuration& settings) {
  for (const TemplateLine& line : kTemplate)
    if (!WriteTemplateLine(file, line, settings)) return false;
  return true;
}

void ReadConfig(const std::string& file_name) {
  const FileReading found = ReadConfigFile(file_name, Config);
  if (found.state != FileState::kRead) {
    StoreConfigDefaults(Config);
    if (found.state == FileState::kUnreadable) PrintDefaultsUsed(file_name, "could not be read (" + found.why_unreadable + ")");
    return;
  }
  const ConfigReading& reading = found.reading;
  if (!reading.is_configuration) PrintDefaultsUsed(file_name, "is not a configuration file (" + reading.why_not + ")");
  PrintNotes(file_name, reading);
  if (reading.clash) ConfigurationError();
  Config = reading.settings;
}

bool WriteConfig(const std::string& file_name, std::string* why) {
  std::string reason;
  bool saved = false;
  try {
    saved = ReplaceConfigFile(file_name, Config, reason);
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  }
  if (!saved && why) *why = reason;
  return saved;
}
