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
#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "base/file_replacement.h"
#include "base/fixed_text.h"
#include "base/message_text.h"
#include "shell/exit_status.h"

// A relative name, hence looked up in the current folder. ParseCommandLine replaces it when "-c"
// or "--config" is given.
std::string ConfigFileName = "Kelb.cfg";

namespace {

using C = Configuration;

// ---- Values -------------------------------------------------------------------------------

struct FunctionKey {
  const char* name;
  uint16_t scan_code;
};

// The codes run on from 0x3B to 0x44 for F1 to F10, then jump to 0x57 and 0x58, so they cannot be
// worked out from the number in the name. The table is searched both ways: by name when reading,
// by code when writing.
constexpr FunctionKey kFunctionKeys[] = {
    {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E},  {"F5", 0x3F},  {"F6", 0x40},
    {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44}, {"F11", 0x57}, {"F12", 0x58},
};

// The match is exact and minds case: "F5" gives 0x3F, while "f5" and "F13" give nothing.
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
std::optional<int> AcceptedNumber(std::string_view value, std::span<const int> accepted) {
  for (int number : accepted)
    if (value == std::to_string(number)) return number;
  return std::nullopt;
}

// ---- The keys ------------------------------------------------------------------------------

// What a key holds, and so how its value is read and written.
enum class KeyType {
  kFlag,         // "1" gives 1, any other value 0
  kFunctionKey,  // a hot key, "F1" to "F12", held as its scan code; no two may be equal
  kNumber,       // one of the key's accepted numbers
  kPath,         // any text up to kMaxConfigPath bytes
};

struct ConfigKey {
  const char* name;
  KeyType type;
  ConfigField field;
  std::span<const int> accepted;  // the numbers that a flag or a number takes
  const char* default_value;      // as the file writes it; null for a key the defaults leave alone
  const char* help;               // what the file holds between the previous key's line and this one
};

constexpr int kFlagValues[] = {0, 1};
constexpr int kModifierChoices[] = {0, 1, 2, 3, 4, 5};
constexpr int kFrameRates[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr int kRamSizes[] = {1, 2, 4};
constexpr int kRomPathNumbers[] = {1, 2, 3};
static_assert(std::size(kRomPathNumbers) == std::size(kRomPathFields));

constexpr ConfigKey FlagKey(const char* name, uint16_t C::*field, const char* default_value, const char* help) {
  return {name, KeyType::kFlag, field, kFlagValues, default_value, help};
}
constexpr ConfigKey HotKey(const char* name, uint16_t C::*field, const char* default_value, const char* help = "") {
  return {name, KeyType::kFunctionKey, field, {}, default_value, help};
}
template <typename Field>
constexpr ConfigKey NumberKey(const char* name, Field field, std::span<const int> accepted, const char* default_value,
                              const char* help = "") {
  return {name, KeyType::kNumber, field, accepted, default_value, help};
}
constexpr ConfigKey PathKey(const char* name, PathField field, const char* default_value, const char* help = "") {
  return {name, KeyType::kPath, field, {}, default_value, help};
}

// A key is named as its field, so that the name is written once, in its row.
#define KEY(field) #field, &C::field

// Every key in the order of the written file, which is the help texts and the keys' lines
// between its head and its tail.
constexpr const char* kFileHead = "// Kelb Configuration File\n//\n\n";
constexpr ConfigKey kConfigKeys[] = {
    FlagKey(KEY(SkipMemoryTest), "0",
            "// Do you wish to skip the Macintosh power-on memory \n"
            "// test ?  This might be useful on slower computers  \n"
            "// or when the there's a large RAM size [see below]  \n"
            "// (Do memory test = 0, Skip memory test = 1).     \n\n"),
    HotKey(KEY(InsertDisk1), "F1",
           "\n"
           "// Keyboard configuration: F-keys                         \n"
           "// (F1..F12 ; Please do not enter the same value more than\n"
           "// once).                                               \n\n"),
    HotKey(KEY(InsertDisk2), "F2"),
    HotKey(KEY(InsertDisk3), "F3"),
    HotKey(KEY(InsertDisk4), "F4"),
    HotKey(KEY(Debugger), "F9"),
    HotKey(KEY(ShutDown), "F10"),
    HotKey(KEY(InterruptKey), "F11"),
    HotKey(KEY(ResetKey), "F12"),
    NumberKey(KEY(CommandKey), kModifierChoices, "0",
              "\n"
              "// Keyboard configuration: Modifier keys               \n"
              "// (0: Left or Right Alt ; 1: Left Alt ; 2: Right Alt  \n"
              "//  3: Left or Right Ctrl; 4: Left Ctrl; 5: Right Ctrl)\n"
              "// Please do not enter the same value more than once.\n\n"),
    NumberKey(KEY(OptionKey), kModifierChoices, "3"),
    NumberKey(KEY(FrameRate), kFrameRates, "1",
              "\n"
              "// How many frames should be displayed? Kelb by default\n"
              "// draws every frame (1) but on slower machines the\n"
              "// emulation speed can be adjusted by entering a higher\n"
              "// figure here. (Minimum value = 1, Maximum Value = 10).\n\n"),
    NumberKey(KEY(RAMSize), kRamSizes, "1",
              "\n"
              "// How much RAM do you want the emulated Mac Plus to\n"
              "// have? (1 = 1 Mb, 2 = 2Mb, 4 = 4Mb).\n\n"),
    PathKey("DrivePath1", kDrivePathFields[0], "",
            "\n"
            "// Which disks are in the emulated disk drives? Where\n"
            "// are they located?\n\n"),
    PathKey("DrivePath2", kDrivePathFields[1], ""),
    PathKey("DrivePath3", kDrivePathFields[2], ""),
    PathKey("DrivePath4", kDrivePathFields[3], ""),
    // The second and third ROM paths have no default: a path set before the file is read stays.
    PathKey("ROMPath1", kRomPathFields[0], "Kelb.ROM",
            "\n"
            "// And where is the Kelb.ROM file? If you have more\n"
            "// than one you can put in the path for them all and\n"
            "// Kelb will allow you to switch between them!\n\n"),
    PathKey("ROMPath2", kRomPathFields[1], nullptr),
    PathKey("ROMPath3", kRomPathFields[2], nullptr),
    NumberKey(KEY(CurrentROMPath), kRomPathNumbers, "1"),
};
constexpr const char* kFileTail = "\n\n// End of File";

#undef KEY

int NumberIn(const Configuration& settings, const ConfigField& field) {
  if (const auto* word = std::get_if<uint16_t C::*>(&field)) return settings.**word;
  return settings.*std::get<uint8_t C::*>(field);
}

void SetNumber(Configuration& settings, const ConfigField& field, int number) {
  if (const auto* word = std::get_if<uint16_t C::*>(&field)) settings.**word = static_cast<uint16_t>(number);
  else settings.*std::get<uint8_t C::*>(field) = static_cast<uint8_t>(number);
}

std::string& PathIn(Configuration& settings, const ConfigKey& key) { return settings.*std::get<PathField>(key.field); }
const std::string& PathIn(const Configuration& settings, const ConfigKey& key) {
  return settings.*std::get<PathField>(key.field);
}

// How a message names what a key takes: a run of more than three numbers by its ends
// ("1 to 10"), fewer in full ("1, 2 or 4").
std::string AcceptedText(const ConfigKey& key) {
  if (key.type == KeyType::kFunctionKey)
    return std::string(kFunctionKeys[0].name) + " to " + std::end(kFunctionKeys)[-1].name;
  const std::span<const int> numbers = key.accepted;
  const bool run = static_cast<size_t>(numbers.back() - numbers.front() + 1) == numbers.size();
  if (run && numbers.size() > 3) return std::to_string(numbers.front()) + " to " + std::to_string(numbers.back());
  std::string text;
  for (size_t i = 0; i < numbers.size(); ++i)
    text += (i == 0 ? "" : i + 1 == numbers.size() ? " or " : ", ") + std::to_string(numbers[i]);
  return text;
}

// ---- Storing one key -----------------------------------------------------------------------

// Stores the value; false when the key does not take it. A note tells the user what became of
// the value when it was not taken as written.
bool StoreValue(const ConfigKey& key, Configuration& settings, std::string_view value, std::string& note) {
  switch (key.type) {
    case KeyType::kFlag:
      SetNumber(settings, key.field, value == "1" ? 1 : 0);
      if (value != "0" && value != "1")
        note = std::string(key.name) + " takes " + AcceptedText(key) + "; " + Quoted(value) + " is read as 0";
      return true;
    case KeyType::kFunctionKey: {
      const std::optional<uint16_t> code = ScanCodeOf(value);
      if (code) SetNumber(settings, key.field, *code);
      return code.has_value();
    }
    case KeyType::kNumber: {
      const std::optional<int> number = AcceptedNumber(value, key.accepted);
      if (number) SetNumber(settings, key.field, *number);
      return number.has_value();
    }
    case KeyType::kPath:
      if (value.size() > kMaxConfigPath) return false;
      PathIn(settings, key) = std::string(value);
      return true;
  }
  return false;
}

// Matches the whole name and minds case. The result points into the static table, so it stays
// valid; null means an unknown key.
const ConfigKey* FindKey(std::string_view name) {
  for (const ConfigKey& key : kConfigKeys)
    if (name == key.name) return &key;
  return nullptr;
}

// ---- Reading one line ----------------------------------------------------------------------

// The white-space class of the C library: blank, tab, line feed, vertical tab, form feed, CR.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The result is a view into the caller's characters, not a copy, so it must not outlive them. Text
// made of blanks alone comes back empty.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view FirstWord(std::string_view trimmed) {
  size_t end = 0;
  while (end < trimmed.size() && !IsBlank(trimmed[end])) ++end;
  return trimmed.substr(0, end);
}

// What a line is to the check that a file holds settings: nothing (blank, or a comment), or other
// text, which names a key when its first word, or the part of that word before an "=", is one.
// Pure: the fatal end's check uses it too.
struct LineShape {
  bool holds_text = false;
  bool names_a_key = false;
};

LineShape ShapeOf(std::string_view line) {
  line = Trimmed(line);
  if (line.empty() || line.starts_with("//")) return {};
  const std::string_view word = FirstWord(line);
  return {true, FindKey(word.substr(0, word.find('='))) != nullptr};
}

// A comment line counts as kBlank. A line becomes kSetting once a known key and its "=" are found,
// even if the value is then refused.
enum class LineKind { kBlank, kSetting, kOther };

struct LineResult {
  LineKind kind = LineKind::kBlank;
  bool names_a_key = false;  // the line's first word is one of the keys
  bool ignored = false;      // the line changed nothing
  std::string note;          // what the user is told about the line, empty for nothing
};

// The result is passed in and handed back so that the kind and names_a_key already worked out
// survive. An empty note drops the line silently.
LineResult Ignored(LineResult result, std::string note) {
  result.ignored = true;
  result.note = std::move(note);
  return result;
}

// A key, blanks, "=", and a value that runs to the end of the line (surrounding blanks
// trimmed), so that a path may hold blanks. Comment lines ("//") and blank lines hold nothing.
LineResult ReadLine(std::string_view line, Configuration& settings) {
  LineResult result;
  const LineShape shape = ShapeOf(line);
  if (!shape.holds_text) return result;
  result.kind = LineKind::kOther;
  result.names_a_key = shape.names_a_key;
  line = Trimmed(line);
  const std::string_view word = FirstWord(line);
  const size_t key_end = word.size();
  if (const size_t equals = word.find('='); equals != std::string_view::npos) {
    const std::string_view key = word.substr(0, equals);
    if (!result.names_a_key) return Ignored(result, "not a \"key = value\" setting");
    return Ignored(result, "a blank is needed between " + std::string(key) + " and \"=\"");
  }
  const ConfigKey* key = FindKey(word);
  const std::string_view rest = Trimmed(line.substr(key_end));
  if (!rest.starts_with('=')) return Ignored(result, "not a \"key = value\" setting");
  if (!key) return Ignored(result, "unknown key " + Quoted(word));
  result.kind = LineKind::kSetting;
  const std::string_view value = Trimmed(rest.substr(1));
  // The writer writes an empty path as its key and "=": the path stays as it is.
  const bool is_path = key->type == KeyType::kPath;
  if (value.empty()) return Ignored(result, is_path ? "" : "no value for " + std::string(key->name));
  if (StoreValue(*key, settings, value, result.note)) return result;
  if (is_path)
    return Ignored(result, std::string(key->name) + " is longer than " + std::to_string(kMaxConfigPath) + " bytes");
  return Ignored(result, std::string(key->name) + " takes " + AcceptedText(*key) + ", not " + Quoted(value));
}

// Any two hot keys on one scan code.
bool HotKeysClash(const Configuration& settings) {
  constexpr size_t count = std::size(kConfigKeys);
  for (size_t i = 0; i < count; ++i) {
    if (kConfigKeys[i].type != KeyType::kFunctionKey) continue;
    for (size_t j = i + 1; j < count; ++j)
      if (kConfigKeys[j].type == KeyType::kFunctionKey &&
          NumberIn(settings, kConfigKeys[i].field) == NumberIn(settings, kConfigKeys[j].field))
        return true;
  }
  return false;
}

// Both modifier keys would be served by the same PC key.
bool ModifiersClash(const Configuration& settings) {
  const uint16_t command = settings.CommandKey;
  const uint16_t option = settings.OptionKey;
  return (option == 0 && command <= 2) || (option == 3 && command >= 3 && command <= 5);
}

// ---- Reading the stream --------------------------------------------------------------------

// Why a file is no configuration file, in the reader's words and in the check's before a save.
constexpr const char* kHoldsAZeroByte = " holds a zero byte";
constexpr const char* kIsLongerThan = " is longer than ";
constexpr const char* kHoldsNoSetting = "it holds no setting";
constexpr const char* kIsAFolder = "a directory";
constexpr const char* kIsNoRegularFile = "not a regular file";

enum class LineEnd { kLine, kEnd, kTooLong, kZeroByte, kReadError };

// One line without its line feed, at most kMaxConfigLine bytes.
LineEnd NextLine(std::FILE* file, std::string& line) {
  line.clear();
  // The int is needed to tell EOF from a byte of value 0xFF, which a char could confuse.
  for (int c; (c = std::getc(file)) != EOF;) {
    if (c == '\n') return LineEnd::kLine;
    if (c == '\0') return LineEnd::kZeroByte;
    // Tested before the byte is added, so a line of exactly kMaxConfigLine bytes passes if its
    // line feed or the end of the file comes next. It also bounds the memory that a file without
    // line feeds can take.
    if (line.size() == kMaxConfigLine) return LineEnd::kTooLong;
    line.push_back(static_cast<char>(c));
  }
  // getc returns EOF for an error as well as for the end, so the stream is asked which it was. A
  // last line without a line feed is still delivered, as with the "// End of File" that the writer
  // puts there; the call after it reports kEnd.
  if (std::ferror(file)) return LineEnd::kReadError;
  return line.empty() ? LineEnd::kEnd : LineEnd::kLine;
}

// Bounds what a file full of bad lines can print: 25 lines with notes give 20 kept notes and a
// more_notes of 5.
constexpr size_t kNotesKept = 20;

void AddNote(ConfigReading& reading, size_t line_number, const LineResult& line) {
  if (reading.notes.size() < kNotesKept)
    reading.notes.push_back("line " + std::to_string(line_number) + (line.ignored ? " ignored: " : ": ") + line.note);
  else
    ++reading.more_notes;
}

// Undoes what earlier lines stored, so a file refused halfway yields the defaults on top of start
// and not a mixture. Notes and clash are wiped too; a clash left standing would make ReadConfig
// end the program over a file that is not even a configuration.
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

// The key's help text and its line. A hot key's unknown scan code is written as an empty value,
// which reads back as "no setting" (only the reader stores scan codes, and only known ones).
bool WriteKey(std::FILE* file, const ConfigKey& key, const Configuration& settings) {
  if (std::fputs(key.help, file) < 0) return false;
  if (key.type == KeyType::kPath) return std::fprintf(file, "%s = %s\n", key.name, PathIn(settings, key).c_str()) >= 0;
  const int number = NumberIn(settings, key.field);
  if (key.type == KeyType::kFunctionKey)
    return std::fprintf(file, "%s = %s\n", key.name, NameOfScanCode(static_cast<uint16_t>(number))) >= 0;
  return std::fprintf(file, "%s = %d\n", key.name, number) >= 0;
}

// ---- Files ---------------------------------------------------------------------------------

std::string ErrorText(int error) { return std::strerror(error); }

// A file that exists, opened for reading: a configuration file must be a regular file. Opened
// without waiting, so that a pipe or a device under the name cannot hold the program up.
struct OpenedFile {
  // Whoever receives it must close it. It is null whenever one of the fields below is set.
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
    opened.why_not_configuration = S_ISDIR(status.st_mode) ? kIsAFolder : kIsNoRegularFile;
  } else if (!(opened.file = fdopen(fd, "r"))) {
    opened.why_not_readable = ErrorText(errno);
  } else {
    return opened;
  }
  close(fd);
  return opened;
}

// kRead includes a file that was opened but turned out to be no configuration; the verdict is then
// in reading.is_configuration.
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
  // ReadConfigStream stops at a read error just as it does at the end of the file, so the stream
  // must be asked before fclose destroys it. EIO fills in for an errno of 0, since 0 means no
  // error below. On an error the settings read so far are dropped.
  const int error = std::ferror(opened.file) ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(opened.file);
  if (error != 0) return {FileState::kUnreadable, ErrorText(error), {}};
  return {FileState::kRead, {}, std::move(reading)};
}

// ---- The check before a save: system calls and fixed buffers only --------------------------

// The reader's decision on a file, made again before every save (by the fatal end too) without
// the reader: line by line, with no more of a line kept than its shape needs.
class ConfigFileCheck {
 public:
  explicit ConfigFileCheck(FixedText& why) : why_(why) {}

  // False when the file turned out to be no configuration file, with the reason given.
  bool Take(char c) {
    if (c == '\n') return EndLine(), true;
    if (c == '\0') return NotConfiguration(kHoldsAZeroByte, false);
    if (length_ == kMaxConfigLine) return NotConfiguration(kIsLongerThan, true);
    ++length_;
    if (kept_ == 0 && IsBlank(c)) return true;
    if (kept_ < sizeof head_) head_[kept_++] = c;
    return true;
  }

  // At the end of the file; false as Take.
  bool End() {
    if (length_ > 0) EndLine();
    if (!holds_text_ || names_a_key_) return true;
    why_.Add("it is not a configuration file (").Add(kHoldsNoSetting).Add(")");
    return false;
  }

 private:
  void EndLine() {
    const LineShape shape = ShapeOf(std::string_view(head_, kept_));
    holds_text_ = holds_text_ || shape.holds_text;
    names_a_key_ = names_a_key_ || shape.names_a_key;
    ++line_;
    length_ = 0;
    kept_ = 0;
  }

  bool NotConfiguration(const char* what, bool with_bound) {
    why_.Add("it is not a configuration file (line ").AddNumber(line_).Add(what);
    if (with_bound) why_.AddNumber(kMaxConfigLine).Add(" bytes");
    why_.Add(")");
    return false;
  }

  FixedText& why_;
  // The line from its first character that is not blank, as far as a key and its "=" reach: a
  // longer first word names no key.
  char head_[64];
  size_t kept_ = 0;
  size_t length_ = 0;  // the whole line's
  size_t line_ = 1;
  bool holds_text_ = false;
  bool names_a_key_ = false;
};

void CouldNotBeRead(FixedText& why, int error) {
  why.Add("it could not be read (").Add(strerrordesc_np(error)).Add(")");
}

void CheckConfigFile(int fd, FixedText& why) {
  struct stat status;
  if (fstat(fd, &status) != 0) return CouldNotBeRead(why, errno);
  if (!S_ISREG(status.st_mode)) {
    why.Add("it is not a configuration file (").Add(S_ISDIR(status.st_mode) ? kIsAFolder : kIsNoRegularFile).Add(")");
    return;
  }
  ConfigFileCheck check(why);
  char chunk[4096];
  for (;;) {
    const ssize_t count = read(fd, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return CouldNotBeRead(why, errno);
    if (count == 0) break;
    for (ssize_t i = 0; i < count; ++i)
      if (!check.Take(chunk[i])) return;
  }
  check.End();
}

}  // namespace

void WhyNotConfigurationFile(const char* path, char* why, size_t capacity) {
  FixedText text(why, capacity);
  // Opened as the reader opens it, so that a pipe or a device under the name cannot hold it up.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) CouldNotBeRead(text, errno);  // gone meanwhile: a new file is made
    return;
  }
  CheckConfigFile(fd, text);
  close(fd);
}

FileTarget FindConfigFileTarget(const std::string& file_name) {
  FileTarget target = FindFileTarget(file_name);
  if (target.why_not.empty() && target.exists) {
    char why[kConfigWhyNotCapacity];
    WhyNotConfigurationFile(target.path, why, sizeof why);
    target.why_not = why;
  }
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
  if (error != 0) return why = ReplacementErrorText(error), false;
  return true;
}

// ---- Messages ------------------------------------------------------------------------------

void PrintNotes(const std::string& file_name, const ConfigReading& reading) {
  for (const std::string& note : reading.notes) std::fprintf(stderr, "Kelb: %s %s.\n", file_name.c_str(), note.c_str());
  if (reading.more_notes > 0)
    std::fprintf(stderr, "Kelb: %s: %zu more lines like these.\n", file_name.c_str(), reading.more_notes);
}

// The promise not to rewrite the file is kept by MayReplace, which reads it again when saving and
// refuses it for the same reasons.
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
  for (const ConfigKey& key : kConfigKeys) {
    if (!key.default_value) continue;
    if (key.type == KeyType::kPath) {
      PathIn(settings, key) = key.default_value;
    } else {
      std::string note;
      StoreValue(key, settings, key.default_value, note);
    }
  }
}

std::string_view ConfigKeyName(ConfigField field) {
  for (const ConfigKey& key : kConfigKeys)
    if (key.field == field) return key.name;
  return "";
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
      return NotConfiguration(std::move(reading), start, "line " + std::to_string(number) + kHoldsAZeroByte);
    if (end == LineEnd::kTooLong)
      return NotConfiguration(std::move(reading), start,
                              "line " + std::to_string(number) + kIsLongerThan + std::to_string(kMaxConfigLine) +
                                  " bytes");
    const LineResult result = ReadLine(line, reading.settings);
    names_a_key = names_a_key || result.names_a_key;
    holds_other_text = holds_other_text || result.kind != LineKind::kBlank;
    if (!result.note.empty()) AddNote(reading, number, result);
  }
  // Text without a single key is some other file named by mistake.
  if (holds_other_text && !names_a_key) return NotConfiguration(std::move(reading), start, kHoldsNoSetting);
  reading.clash = HotKeysClash(reading.settings) || ModifiersClash(reading.settings);
  return reading;
}

bool WriteConfigStream(std::FILE* file, const Configuration& settings) {
  if (std::fputs(kFileHead, file) < 0) return false;
  for (const ConfigKey& key : kConfigKeys)
    if (!WriteKey(file, key, settings)) return false;
  return std::fputs(kFileTail, file) >= 0;
}

void ReadConfig(const std::string& file_name) {
  const FileReading found = ReadConfigFile(file_name, Config);
  if (found.state != FileState::kRead) {
    // An absent file gets the defaults without a message, while an unreadable one is reported.
    StoreConfigDefaults(Config);
    if (found.state == FileState::kUnreadable) PrintDefaultsUsed(file_name, "could not be read (" + found.why_unreadable + ")");
    return;
  }
  const ConfigReading& reading = found.reading;
  if (!reading.is_configuration) PrintDefaultsUsed(file_name, "is not a configuration file (" + reading.why_not + ")");
  // Printed before the clash check, because ConfigurationError does not return and the notes would
  // be lost.
  PrintNotes(file_name, reading);
  if (reading.clash) ConfigurationError();
  // Reached by a refused file as well, whose settings NotConfiguration has already put back to the
  // defaults.
  Config = reading.settings;
}

bool WriteConfig(const std::string& file_name, std::string* why) {
  std::string reason;
  bool saved = false;
  try {
    saved = ReplaceConfigFile(file_name, Config, reason);
  } catch (const std::bad_alloc&) {
    // Running out of memory becomes an ordinary failed save with a reason, so the caller has one
    // kind of failure to handle.
    reason = "out of memory";
  }
  // why may be null, and it is left alone when the save succeeds.
  if (!saved && why) *why = reason;
  return saved;
}
