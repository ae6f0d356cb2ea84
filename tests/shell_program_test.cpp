// The whole program as a user starts it: the command line, the ways out with their messages,
// exit statuses and configuration file, run as a child process in an empty folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

// Binary mode keeps the bytes as they are, so a carriage return in a written configuration would
// show up as a difference. A file that can't be opened gives an empty string here, with no failure
// reported at this point.
std::string Golden() {
  std::ifstream file(KELB_SOURCE_DIR "/tests/golden/default.cfg", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Changes the first match only. A missing `from` marks the test as failed but lets it go on with
// the text unchanged. Callers pass the line end too, so that the whole value is matched: "RAMSize
// = 1\n" can't hit a longer value that merely begins with 1.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A 128 KB image that the ROM loader recognises, whose reset vector points at the given code.
std::string RomImage(const std::vector<uint16_t>& code) {
  // 0x20000 is 131072 bytes, exactly 128 KB; one case appends a single byte to this image to have
  // it refused for its size.
  std::string rom(0x20000, '\0');
  // On the 68000 the reset vector is two big-endian longs: bytes 0 to 3 are the initial stack
  // pointer, bytes 4 to 7 the initial program counter. The latter is 0x00400008 here, eight bytes
  // into the ROM as the guest sees it, which is where the code is placed below.
  const uint8_t header[8] = {0x4D, 0x1F, 0x81, 0x72, 0x00, 0x40, 0x00, 0x08};
  for (size_t i = 0; i < 8; ++i) rom[i] = static_cast<char>(header[i]);
  // The 68000 reads words high byte first, so 0x60FE puts 0x60 at offset 8 and 0xFE at offset 9.
  // Nothing checks the length: at most 65532 words fit behind the header.
  for (size_t i = 0; i < code.size(); ++i) {
    rom[8 + 2 * i] = static_cast<char>(code[i] >> 8);
    rom[9 + 2 * i] = static_cast<char>(code[i] & 0xFF);
  }
  return rom;
}

// Lists only the top level of the folder. The map sorts by name, so comparing two snapshots
// doesn't depend on the order in which the directory is walked.
std::map<std::string, std::string> FolderContents(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    // A directory has no bytes to read, so a fixed marker stands for it; changes inside it go
    // unnoticed.
    files[name] = entry.is_directory() ? "<dir>" : dir.Read(name);
  }
  return files;
}

const char kEngaged[] = "Kelb: ExceptionHandler() - engaged.\n";
// Stands for the folder that the program ran in, quoted, in the messages expected.
const char kFolder[] = "<folder>";

// A start refused for want of a ROM: the not-found message, where the program looked (the
// folder and the path that CurrentROMPath chooses, as given) and what it needs.
std::string NoRom(const std::string& config_name, const std::string& looked = "Kelb.ROM in <folder> (ROMPath1)") {
  return "Kelb: The Kelb.ROM could not be found.\n"
         "Kelb: Looked for " + looked + "; Kelb needs a 131072-byte Mac Plus ROM named Kelb.ROM there or named in " +
         config_name + " (ROMPath1 to ROMPath3, CurrentROMPath).\n"
         "Kelb: Sorry, errors encountered - cannot continue.\n";
}

// The text with the folder in place of its stand-in, if it holds one.
std::string InFolder(std::string text, const TempDir& dir) {
  if (const size_t at = text.find(kFolder); at != std::string::npos)
    text.replace(at, sizeof kFolder - 1, "\"" + dir.path() + "\"");
  return text;
}

const char kUsage[] =
    "Kelb: The Kelb Emulator.    \n"
    "      version 0.1.9 for MS-DOS systems.\n\n"
    "Summary of command-line options:         \n"
    "  -h, --help              : Print help   \n"
    "  -c, --config [filename] : Use a different file for config instead of Kelb.cfg\n";

// Expected only where the configuration was really written; NotSaved is its counterpart for a
// failed save.
std::string QuitMessage(const std::string& config_name) {
  return "Kelb: quit ok.\nKelb: " + config_name + " saved.\n";
}

struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> files_before;
  std::string out;
  std::string err;
  int status;
  std::map<std::string, std::string> files_after;  // the whole folder afterwards
};

std::vector<CommandLineCase> CommandLineCases() {
  const std::string golden = Golden();
  const std::string long_name = "a-configuration-file-with-a-long-name.cfg";
  const auto refused = [](const std::string& config_name) {
    return kEngaged + NoRom(config_name) + QuitMessage(config_name);
  };
  const std::string clash = "Debugger = F10\n";
  return {
      {"NoArguments", {}, {}, "", refused("Kelb.cfg"), 1, {{"Kelb.cfg", golden}}},
      {"ShortHelp", {"-h"}, {}, kUsage, "", 0, {}},
      {"LongHelp", {"--help"}, {}, kUsage, "", 0, {}},
      {"HelpBeforeUnknown", {"-h", "-x"}, {}, kUsage, "", 0, {}},
      {"UnknownArgument", {"-x"}, {}, "Kelb: syntax error: -x\n", "", 2, {}},
      {"UnknownBeforeHelp", {"-x", "-h"}, {}, "Kelb: syntax error: -x\n", "", 2, {}},
      {"OptionsAreCaseSensitive", {"-H"}, {}, "Kelb: syntax error: -H\n", "", 2, {}},
      {"GluedConfigName", {"--config=my.cfg"}, {}, "Kelb: syntax error: --config=my.cfg\n", "", 2, {}},
      {"EmptyArgument", {""}, {}, "Kelb: syntax error: \n", "", 2, {}},
      {"ShortConfigWithoutName", {"-c"}, {}, "Kelb: syntax error: -c\n", "", 2, {}},
      {"LongConfigWithoutName", {"--config"}, {}, "Kelb: syntax error: --config\n", "", 2, {}},
      {"ConfigNameThenMissingName", {"-c", "a.cfg", "-c"}, {}, "Kelb: syntax error: -c\n", "", 2, {}},
      // An empty name names no file: no file is read or written under it.
      {"ShortConfigWithEmptyName", {"-c", ""}, {}, "Kelb: syntax error: -c\n", "", 2, {}},
      {"LongConfigWithEmptyName", {"--config", ""}, {{"Kelb.cfg", clash}}, "Kelb: syntax error: --config\n", "", 2,
       {{"Kelb.cfg", clash}}},
      {"ShortConfig", {"-c", "my.cfg"}, {}, "", refused("my.cfg"), 1, {{"my.cfg", golden}}},
      {"LongConfig", {"--config", "my.cfg"}, {}, "", refused("my.cfg"), 1, {{"my.cfg", golden}}},
      {"LaterConfigWins", {"-c", "a.cfg", "--config", "b.cfg"}, {}, "", refused("b.cfg"), 1,
       {{"b.cfg", golden}}},
      {"LongConfigName", {"-c", long_name}, {}, "", refused(long_name), 1, {{long_name, golden}}},
      {"HelpAfterConfigPair", {"-c", "my.cfg", "-h"}, {}, kUsage, "", 0, {}},
      {"UnknownAfterConfigPair", {"-c", "my.cfg", "-q"}, {}, "Kelb: syntax error: -q\n", "", 2, {}},
      // The word after "-c" is the name, whatever it looks like.
      {"HelpTakenAsConfigName", {"-c", "-h"}, {}, "", refused("-h"), 1, {{"-h", golden}}},
      {"ConfigReadFromTheNamedFile", {"-c", "my.cfg"}, {{"my.cfg", "DrivePath1 = disk1.img\n"}}, "",
       refused("my.cfg"), 1,
       {{"my.cfg", Replaced(golden, "DrivePath1 = \n", "DrivePath1 = disk1.img\n")}}},
      {"DefaultFileIgnoredWithAnotherName", {"-c", "my.cfg"}, {{"Kelb.cfg", "RAMSize = 4\n"}}, "",
       refused("my.cfg"), 1, {{"Kelb.cfg", "RAMSize = 4\n"}, {"my.cfg", golden}}},
      {"SettingsWrittenBack", {}, {{"Kelb.cfg", "RAMSize = 2\r\nROMPath2 = old.rom\r\nSkipMemoryTest = 1\r\n"}}, "",
       refused("Kelb.cfg"), 1,
       {{"Kelb.cfg", Replaced(Replaced(Replaced(golden, "RAMSize = 1\n", "RAMSize = 2\n"), "ROMPath2 = \n",
                                       "ROMPath2 = old.rom\n"),
                              "SkipMemoryTest = 0\n", "SkipMemoryTest = 1\n")}}},
      {"ConfigurationError", {}, {{"Kelb.cfg", clash}}, "",
       "Kelb: error in .cfg file: you cannot assign the same key more than once.\n", 2, {{"Kelb.cfg", clash}}},
      {"UnknownArgumentReadsNoConfig", {"-x"}, {{"Kelb.cfg", clash}}, "Kelb: syntax error: -x\n", "", 2,
       {{"Kelb.cfg", clash}}},
  };
}

TEST(ShellProgramTest, CommandLinesAndTheirWaysOut) {
  for (const CommandLineCase& c : CommandLineCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [name, contents] : c.files_before) dir.Write(name, contents);
    const ProcessResult result = RunProcess(KELB_PROGRAM, c.arguments, dir.path());
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, InFolder(c.err, dir));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(FolderContents(dir), c.files_after);
  }
}

// The usage text asked for where it cannot be written: the error stream says so, and the status
// is 1, as the common tools give.
TEST(ShellProgramTest, AUsageTextThatCannotBeWrittenIsSaid) {
  struct Case {
    const char* name;
    ChildStreams streams;
    std::string why;
  };
  const Case cases[] = {
      {"a full device", {.files = {{1, "/dev/full"}}}, "No space left on device"},
      {"a pipe whose reader has gone", {.widowed = {1}}, "Broken pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ChildProcess program(KELB_PROGRAM, {"-h"}, dir.path(), {}, c.streams);
    program.CloseInput();
    ASSERT_TRUE(program.WaitForExit(20));
    EXPECT_EQ(program.result().signal, 0);
    EXPECT_EQ(program.result().status, 1);
    EXPECT_EQ(program.err(), "Kelb: The usage text could not be written: " + c.why + ".\n");
    EXPECT_TRUE(FolderContents(dir).empty());
  }
}

// The low byte 0xFE is a displacement of -2, counted from the address after the opcode: 0x400008 +
// 2 - 2 = 0x400008. The guest therefore loops forever and the run ends only through a signal.
constexpr uint16_t kBranchToSelf = 0x60FE;  // bra.s *

struct NoRomCase {
  const char* name;
  std::string folder;  // the folder to run in, under the temporary one; "" for that one itself
  std::function<void(const std::string& folder)> make;  // the user's files there
  std::string before;  // what the loader says before the not-found message
  std::string looked;  // where the line after it says the loader looked; <folder> for the folder
};

void WriteConfig(const std::string& folder, const std::string& text) { std::ofstream(folder + "/Kelb.cfg") << text; }

// The line after the not-found message names the path that CurrentROMPath chooses as it is
// set, and the folder, where Kelb.ROM is tried last.
TEST(ShellProgramTest, WithoutARomTheProgramSaysWhereItLookedAndWhatItNeeds) {
  const NoRomCase cases[] = {
      {"DefaultPath", "", [](const std::string&) {}, "", "Kelb.ROM in <folder> (ROMPath1)"},
      {"ChosenPath", "", [](const std::string& f) { WriteConfig(f, "ROMPath2 = roms/plus.rom\nCurrentROMPath = 2\n"); },
       "", "ROMPath2 \"roms/plus.rom\" and Kelb.ROM in <folder>"},
      {"AbsolutePath", "",
       [](const std::string& f) { WriteConfig(f, "ROMPath3 = /nowhere/plus.rom\nCurrentROMPath = 3\n"); }, "",
       "ROMPath3 \"/nowhere/plus.rom\" and Kelb.ROM in <folder>"},
      {"ChosenPathEmpty", "", [](const std::string& f) { WriteConfig(f, "ROMPath1 = a.rom\nCurrentROMPath = 3\n"); },
       "", "Kelb.ROM in <folder> (ROMPath3 is empty)"},
      {"PathIsAFolder", "",
       [](const std::string& f) {
         std::filesystem::create_directory(f + "/roms");
         WriteConfig(f, "ROMPath1 = roms\n");
       },
       "Kelb: roms cannot be read as a ROM image (a directory).\n", "ROMPath1 \"roms\" and Kelb.ROM in <folder>"},
      // The line stays one line whatever the folder is called.
      {"FolderWithALineFeed", "new\nline", [](const std::string&) {}, "", "Kelb.ROM in <folder> (ROMPath1)"},
  };
  for (const NoRomCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = c.folder.empty() ? dir.path() : dir.File(c.folder);
    std::filesystem::create_directories(folder);
    c.make(folder);
    const ProcessResult result = RunProcess(KELB_PROGRAM, {}, folder);
    ASSERT_FALSE(result.timed_out);
    std::string shown = folder;
    std::replace(shown.begin(), shown.end(), '\n', '?');
    const std::string looked = Replaced(c.looked, kFolder, "\"" + shown + "\"");
    EXPECT_EQ(result.err, kEngaged + c.before + NoRom("Kelb.cfg", looked) + QuitMessage("Kelb.cfg"));
    EXPECT_EQ(result.status, 1);
  }
}

// A ROM image that the loader does not recognise, so that the start is refused and the program
// ends at once: every way of reading and writing the configuration file is then seen whole.
std::string UnknownRom() { return std::string("\x12\x34\x56\x78", 4) + std::string(0x20000 - 4, '\0'); }

const char kUnknownRomRefused[] =
    "Kelb: Loading Kelb.ROM...\n"
    "Kelb: Kelb.ROM loaded successfully, but we don't support this ROM yet.\n"
    "Kelb: Sorry, errors encountered - cannot continue.\n";

std::string NotRewritten(const std::string& name, const std::string& why) {
  return "Kelb: " + name + " is not a configuration file (" + why +
         "); the defaults are used and the file will not be rewritten.\n";
}

// A failed save still follows "quit ok." and leaves the status at 0. `why` comes without its full
// stop, which is added here.
std::string NotSaved(const std::string& name, const std::string& why) {
  return "Kelb: quit ok.\nKelb: " + name + " could not be saved: " + why + ".\n";
}

struct UserFileCase {
  const char* name;
  std::vector<std::string> arguments;
  // Called after Kelb.ROM has been written, so a case may also replace that file, as
  // RomOneByteTooLong does.
  std::function<void(const TempDir&)> make;  // the user's files besides Kelb.ROM
  std::string err;
  std::string written = {};  // what the configuration file holds afterwards; "" for the folder unchanged
};

std::vector<UserFileCase> UserFileCases() {
  const std::string started = std::string(kEngaged) + kUnknownRomRefused;
  const std::string zero_byte = "line 1 holds a zero byte";
  return {
      {"RomNamedAsTheConfiguration", {"-c", "Kelb.ROM"}, [](const TempDir&) {},
       NotRewritten("Kelb.ROM", zero_byte) + started + NotSaved("Kelb.ROM", "it is not a configuration file (" + zero_byte + ")")},
      {"EndlessDevice", {"-c", "/dev/zero"}, [](const TempDir&) {},
       NotRewritten("/dev/zero", "not a regular file") + started +
           NotSaved("/dev/zero", "it is not a configuration file (not a regular file)")},
      {"OneEndlessLine", {}, [](const TempDir& d) { d.Write("Kelb.cfg", "RAMSize = 2\n" + std::string(1 << 20, 'x')); },
       NotRewritten("Kelb.cfg", "line 2 is longer than 65536 bytes") + started +
           NotSaved("Kelb.cfg", "it is not a configuration file (line 2 is longer than 65536 bytes)")},
      {"ConfigurationIsAFolder", {}, [](const TempDir& d) { std::filesystem::create_directory(d.File("Kelb.cfg")); },
       NotRewritten("Kelb.cfg", "a directory") + started +
           NotSaved("Kelb.cfg", "it is not a configuration file (a directory)")},
      {"ReadOnlyConfiguration", {},
       [](const TempDir& d) {
         d.Write("Kelb.cfg", "RAMSize = 2\n");
         chmod(d.File("Kelb.cfg").c_str(), 0444);
       },
       started + NotSaved("Kelb.cfg", "it is read-only")},
      {"ConfigurationInAMissingFolder", {"-c", "gone/Kelb.cfg"}, [](const TempDir&) {},
       started + NotSaved("gone/Kelb.cfg", "No such file or directory")},
      {"IgnoredLinesNamedBeforeTheStart", {}, [](const TempDir& d) { d.Write("Kelb.cfg", "RAMSize = 3\nRAMSize=2\n"); },
       "Kelb: Kelb.cfg line 1 ignored: RAMSize takes 1, 2 or 4, not \"3\".\n"
       "Kelb: Kelb.cfg line 2 ignored: a blank is needed between RAMSize and \"=\".\n" +
           started + QuitMessage("Kelb.cfg"),
       Golden()},
      {"RomOneByteShort", {}, [](const TempDir& d) { d.Write("Kelb.ROM", RomImage({kBranchToSelf}).substr(1)); },
       std::string(kEngaged) + "Kelb: Loading Kelb.ROM...\nKelb: Sorry, the Kelb.ROM is not 128 KB.\n" +
           "Kelb: Sorry, errors encountered - cannot continue.\n" + QuitMessage("Kelb.cfg"),
       Golden()},
      {"RomPathIsAFolder", {},
       [](const TempDir& d) {
         std::filesystem::create_directory(d.File("roms"));
         d.Write("Kelb.cfg", "ROMPath1 = roms\n");
       },
       std::string(kEngaged) + "Kelb: roms cannot be read as a ROM image (a directory).\n" + kUnknownRomRefused +
           QuitMessage("Kelb.cfg"),
       Replaced(Golden(), "ROMPath1 = Kelb.ROM\n", "ROMPath1 = roms\n")},
  };
}

TEST(ShellProgramTest, TheUsersFilesAreLeftWholeAndTheMessagesSayWhatHappened) {
  for (const UserFileCase& c : UserFileCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("Kelb.ROM", UnknownRom());
    c.make(dir);
    const auto before = FolderContents(dir);
    const ProcessResult result = RunProcess(KELB_PROGRAM, c.arguments, dir.path());
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, 1);  // the start is refused
    if (!c.written.empty()) EXPECT_EQ(dir.Read("Kelb.cfg"), c.written);
    else EXPECT_EQ(FolderContents(dir), before);
  }
}

TEST(ShellProgramTest, TheWrittenFileStartsTheProgramAgainWithTheSameSettings) {
  TempDir dir;
  dir.Write("Kelb.ROM", UnknownRom());
  // The two disk keys end up swapped, and the later InsertDisk1 line wins over F5. The saved file
  // then holds F2 and F1 directly, so whichever line is read first briefly shares its key with the
  // other's default; a duplicate check after each line would refuse it.
  dir.Write("Kelb.cfg", "InsertDisk1 = F5\nInsertDisk2 = F1\nInsertDisk1 = F2\nDrivePath1 = My Disk.img\n");
  const std::string refused = std::string(kEngaged) + kUnknownRomRefused + QuitMessage("Kelb.cfg");
  const std::string expected =
      Replaced(Replaced(Replaced(Golden(), "InsertDisk1 = F1\n", "InsertDisk1 = F2\n"), "InsertDisk2 = F2\n",
                        "InsertDisk2 = F1\n"),
               "DrivePath1 = \n", "DrivePath1 = My Disk.img\n");
  // The first start reads the user's lines, the second reads what the first one saved; both must
  // end with identical messages and file.
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    const ProcessResult result = RunProcess(KELB_PROGRAM, {}, dir.path());
    EXPECT_EQ(result.err, refused);
    EXPECT_EQ(dir.Read("Kelb.cfg"), expected);
  }
}

// The normal end's save where the file is reached through a dangling link, or lies in a folder
// that the user may not write: the file is made where the link points, or rewritten in place.
struct NormalEndSaveCase {
  const char* name;
  void (*make)(const TempDir& dir);
  bool as_ordinary_user;
  const char* saved;  // the file that holds the settings afterwards
};

TEST(ShellProgramTest, TheNormalEndSavesWhereALinkPointsAndInAReadOnlyFolder) {
  const NormalEndSaveCase cases[] = {
      {"DanglingLink", [](const TempDir& d) {
         std::filesystem::create_directory(d.File("settings"));
         std::filesystem::create_symlink("settings/kelb.cfg", d.File("Kelb.cfg"));
       }, false, "settings/kelb.cfg"},
      {"ReadOnlyFolder", [](const TempDir& d) {
         d.Write("Kelb.cfg", "RAMSize = 4\n");
         chmod(d.File("Kelb.cfg").c_str(), 0666);
         chmod(d.path().c_str(), 0555);
       }, true, "Kelb.cfg"},
  };
  for (const NormalEndSaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.AllowEveryone();
    dir.Write("Kelb.ROM", UnknownRom());
    c.make(dir);
    std::map<std::string, std::string> expected = FolderState(dir.path());
    const auto old = expected.find(c.saved);
    const bool existed = old != expected.end();
    const std::string settings = existed ? Replaced(Golden(), "RAMSize = 1\n", "RAMSize = 4\n") : Golden();
    expected[c.saved] = (existed ? old->second.substr(0, 5) : NewFilePermissions()) + settings;
    ProcessResult result;
    {
      std::optional<AsOrdinaryUser> user;
      if (c.as_ordinary_user) user.emplace();
      result = RunProcess(KELB_PROGRAM, {}, dir.path());
    }
    EXPECT_EQ(result.err, std::string(kEngaged) + kUnknownRomRefused + QuitMessage("Kelb.cfg"));
    EXPECT_EQ(FolderState(dir.path()), expected);
    chmod(dir.path().c_str(), 0700);
  }
}

// The 68000's ILLEGAL opcode. It is the first instruction executed, hence the address 00400008 in
// the expected message.
constexpr uint16_t kIllegal = 0x4AFC;

const char kRomLoaded[] =
    "Kelb: Loading Kelb.ROM...\n"
    "Kelb: Kelb.ROM loaded successfully, Mac Plus ROM v 3, 'Loud Harmonicas'.\n";

struct RunningCase {
  const char* name;
  std::vector<uint16_t> code;
  int send_signal;  // sent while the guest runs, 0 for none
  // Only the end of standard error is given here; the test checks the beginning separately and
  // leaves what lies between open.
  std::string err_tail;
  int status;
};

const std::string kFatal = "Kelb: Fatal Exception: ";
// Starts with a line break because the signal's description comes before it. The first user signal
// and the illegal instruction lay out their endings differently and so spell them out.
const std::string kTerminated = "\nKelb cannot continue and will be terminated.\n";

std::vector<RunningCase> RunningCases() {
  return {
      // The break signal with the monitor not wanted is the normal end.
      {"InterruptSignalQuits", {kBranchToSelf}, SIGINT, QuitMessage("Kelb.cfg"), 0},
      {"TerminationSignal", {kBranchToSelf}, SIGTERM, kFatal + "SIGTERM [termination requested]." + kTerminated, 1},
      {"HangUpSignal", {kBranchToSelf}, SIGHUP, kFatal + "SIGHUP  [modem hangup]." + kTerminated, 1},
      {"QuitSignal", {kBranchToSelf}, SIGQUIT, kFatal + "SIGQUIT [quit() requested]." + kTerminated, 1},
      {"FirstUserSignal", {kBranchToSelf}, SIGUSR1,
       kFatal + "Sorry, Kelb cannot continue and will be terminated.\n", 1},
      {"SegmentationFault", {kBranchToSelf}, SIGSEGV,
       kFatal + "SIGSEGV [general protection fault]." + kTerminated, 1},
      {"IllegalInstruction", {kIllegal}, 0,
       "Kelb: Illegal instruction: 4afc at 00400008\n" + kFatal +
           "The emulated m68k has encountered an illegal instruction.Kelb cannot continue and will be "
           "terminated.\n",
       1},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RunningCase. Without it, failures would show the struct as raw bytes.
void PrintTo(const RunningCase& c, std::ostream* os) { *os << c.name; }

// Each case becomes a test of its own, so a failed ASSERT ends that case alone, unlike in the
// loops above.
class ShellRunningTest : public testing::TestWithParam<RunningCase> {};

TEST_P(ShellRunningTest, EndsWhileTheGuestRuns) {
  const RunningCase& c = GetParam();
  TempDir dir;
  dir.Write("Kelb.ROM", RomImage(c.code));
  const ProcessResult result = c.send_signal ? RunProcessSignalledWhenRunning(KELB_PROGRAM, {}, dir.path(), c.send_signal)
                                             : RunProcess(KELB_PROGRAM, {}, dir.path());
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.out, "");  // the first run starts without a prompt
  EXPECT_EQ(result.status, c.status);
  // The program has to catch the signal and exit with its own status; being killed by it would not
  // do.
  EXPECT_EQ(result.signal, 0);
  EXPECT_TRUE(result.err.starts_with(std::string(kEngaged) + kRomLoaded)) << result.err;
  EXPECT_TRUE(result.err.ends_with(c.err_tail)) << result.err;
  // The ending messages come once.
  EXPECT_EQ(result.err.find(c.err_tail), result.err.size() - c.err_tail.size());
  // The test writes no configuration, so the program must have created this one, even when it ends
  // with a fatal exception.
  EXPECT_EQ(dir.Read("Kelb.cfg"), Golden());
}

// A ROM file longer than 128 KB (dumped or padded to 256 KB) starts from its first 128 KB: the
// illegal instruction at the reset address there ends the run, whatever the rest holds.
TEST(ShellProgramTest, ARomFileOfTwiceTheSizeRunsItsFirstHalf) {
  TempDir dir;
  dir.Write("Kelb.ROM", RomImage({kIllegal}) + std::string(0x20000, '\x4E'));
  const ProcessResult result = RunProcess(KELB_PROGRAM, {}, dir.path());
  ASSERT_FALSE(result.timed_out);
  EXPECT_TRUE(result.err.starts_with(std::string(kEngaged) + kRomLoaded)) << result.err;
  EXPECT_NE(result.err.find("Kelb: Illegal instruction: 4afc at 00400008\n"), std::string::npos) << result.err;
  EXPECT_EQ(result.status, 1);
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Ends, ShellRunningTest, testing::ValuesIn(RunningCases()),
                         [](const testing::TestParamInfo<RunningCase>& info) { return info.param.name; });

// ---- A save in place that cannot be completed ----------------------------------------------

const char kPrlimit[] = "/usr/bin/prlimit";

// Where the user's writable Kelb.cfg lies in a folder that the user may not write, so that it is
// rewritten in place, and what stops the rewrite halfway.
struct CutSaveCase {
  const char* name;
  bool full_filesystem;  // the folder is a small filesystem with no room left; else a file-size limit binds
  std::string config;
  std::string why;
};

std::vector<CutSaveCase> CutSaveCases() {
  return {
      {"FileSizeLimit", false, "RAMSize = 2\nDrivePath1 = mine.img\n", "File too large"},
      // The new text needs a block more than the old one, whose long path it would cut.
      {"FullFilesystem", true, "RAMSize = 2\nDrivePath1 = " + std::string(3500, 'd') + "\n",
       "No space left on device"},
  };
}

struct CutSaveEnd {
  const char* name;
  int send_signal;
  std::string err_tail;  // before the message that the file could not be saved
  int status;
};

TEST(ShellProgramTest, ASaveInPlaceThatCannotBeCompletedLeavesTheFileAsItWas) {
  if (access(kPrlimit, X_OK) != 0) GTEST_SKIP() << "no prlimit to start the program under a file-size limit";
  const CutSaveEnd ends[] = {
      {"NormalEnd", SIGINT, "Kelb: quit ok.\n", 0},
      {"FatalEnd", SIGTERM, kFatal + "SIGTERM [termination requested]." + kTerminated, 1},
  };
  for (const CutSaveCase& c : CutSaveCases()) {
    for (const CutSaveEnd& end : ends) {
      SCOPED_TRACE(std::string(c.name) + " " + end.name);
      std::optional<SmallFilesystem> filesystem;
      TempDir dir;
      dir.AllowEveryone();
      std::string folder = dir.path();
      if (c.full_filesystem) {
        filesystem.emplace(256 * 1024);
        if (!filesystem->mounted()) {
          std::cout << "[  SKIPPED ] " << c.name << ": no small filesystem can be made here\n";
          continue;
        }
        folder = filesystem->path();
      }
      std::ofstream(folder + "/Kelb.ROM", std::ios::binary) << RomImage({kBranchToSelf});
      std::ofstream(folder + "/Kelb.cfg", std::ios::binary) << c.config;
      chmod((folder + "/Kelb.cfg").c_str(), 0666);
      if (filesystem) filesystem->Fill("filler");
      chmod(folder.c_str(), 0555);
      const std::map<std::string, std::string> before = FolderState(folder);
      ProcessResult result;
      {
        AsOrdinaryUser user;
        if (c.full_filesystem)
          result = RunProcessSignalledWhenRunning(KELB_PROGRAM, {}, folder, end.send_signal);
        else
          result = RunProcessSignalledWhenRunning(kPrlimit, {"--fsize=1024", KELB_PROGRAM}, folder, end.send_signal);
      }
      chmod(folder.c_str(), 0755);
      ASSERT_FALSE(result.timed_out);
      EXPECT_EQ(result.status, end.status);
      EXPECT_TRUE(result.err.ends_with(end.err_tail + "Kelb: Kelb.cfg could not be saved: " + c.why + ".\n"))
          << result.err;
      EXPECT_EQ(FolderState(folder), before);
    }
  }
}

// ---- A configuration file replaced while the guest runs ------------------------------------

// Ends the program with the signal once it runs the guest. The interrupt signal is sent again
// until the program ends, since one that comes just before the run starts is absorbed by it.
ProcessResult EndedBy(ChildProcess& program, int signal) {
  for (int sent = 0; sent < 100; ++sent) {
    kill(program.pid(), signal);
    if (program.WaitForExit(signal == SIGINT ? 0.1 : 10)) break;
  }
  return program.result();
}

struct ReplacedConfigCase {
  const char* name;
  void (*replace)(const TempDir& dir);  // what happens to Kelb.cfg while the guest runs
  const char* file;                     // where the settings go, or where the refused file lies
  const char* why;                      // why it is not saved, null when it is
};

const char kDiary[] = "Dear diary,\nit rained.\n";

// The file that the save meets was made only after the start: each end decides on it as it
// finds it then.
const ReplacedConfigCase kReplacedConfigCases[] = {
    {"SomeOtherTextRenamedOverIt", [](const TempDir& d) {
       d.Write("diary.txt", kDiary);
       std::filesystem::rename(d.File("diary.txt"), d.File("Kelb.cfg"));
     }, "Kelb.cfg", "it is not a configuration file (it holds no setting)"},
    {"AnotherConfigurationFileRenamedOverIt", [](const TempDir& d) {
       d.Write("other.cfg", "RAMSize = 4\n");
       std::filesystem::rename(d.File("other.cfg"), d.File("Kelb.cfg"));
     }, "Kelb.cfg", nullptr},
    {"AFolderInItsPlace", [](const TempDir& d) {
       std::filesystem::remove(d.File("Kelb.cfg"));
       std::filesystem::create_directory(d.File("Kelb.cfg"));
     }, "Kelb.cfg", "it is not a configuration file (a directory)"},
    {"MadeReadOnly", [](const TempDir& d) { chmod(d.File("Kelb.cfg").c_str(), 0444); }, "Kelb.cfg",
     "it is read-only"},
    {"Removed", [](const TempDir& d) { std::filesystem::remove(d.File("Kelb.cfg")); }, "Kelb.cfg", nullptr},
    {"ALinkInItsPlace", [](const TempDir& d) {
       std::filesystem::create_directory(d.File("saved"));
       d.Write("saved/kelb.cfg", "RAMSize = 4\n");
       std::filesystem::remove(d.File("Kelb.cfg"));
       std::filesystem::create_symlink("saved/kelb.cfg", d.File("Kelb.cfg"));
     }, "saved/kelb.cfg", nullptr},
};

TEST(ShellProgramTest, TheEndsDecideOnTheConfigurationFileAsItIsWhenTheySave) {
  const CutSaveEnd ends[] = {
      {"NormalEnd", SIGINT, "Kelb: quit ok.\n", 0},
      {"FatalEnd", SIGTERM, kFatal + "SIGTERM [termination requested]." + kTerminated, 1},
  };
  const std::string settings = Replaced(Golden(), "RAMSize = 1\n", "RAMSize = 2\n");
  for (const ReplacedConfigCase& c : kReplacedConfigCases) {
    for (const CutSaveEnd& end : ends) {
      SCOPED_TRACE(std::string(c.name) + " " + end.name);
      TempDir dir;
      dir.Write("Kelb.ROM", RomImage({kBranchToSelf}));
      dir.Write("Kelb.cfg", "RAMSize = 2\n");
      ChildProcess program(KELB_PROGRAM, {}, dir.path(), {"DISPLAY=", "WAYLAND_DISPLAY="});
      program.CloseInput();
      ASSERT_TRUE(program.WaitUntilRunning(10)) << program.err();
      c.replace(dir);
      std::map<std::string, std::string> expected = FolderState(dir.path());
      if (!c.why) {
        const auto old = expected.find(c.file);
        expected[c.file] = (old != expected.end() ? old->second.substr(0, 5) : NewFilePermissions()) + settings;
      }
      const ProcessResult result = EndedBy(program, end.send_signal);
      EXPECT_EQ(result.status, end.status);
      const std::string saved = c.why ? std::string("Kelb: Kelb.cfg could not be saved: ") + c.why + ".\n"
                                      : end.status == 0 ? "Kelb: Kelb.cfg saved.\n" : "";
      EXPECT_TRUE(result.err.ends_with(end.err_tail + saved)) << result.err;
      EXPECT_EQ(FolderState(dir.path()), expected);
      chmod(dir.File("Kelb.cfg").c_str(), 0644);
    }
  }
}

}  // namespace
