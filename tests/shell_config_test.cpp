// The configuration file: the reader's matching and checks, the writer's template, and the
// round trip between them.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "process_runner.h"
#include "shell/config.h"

namespace {

// The file is opened in binary mode so that its bytes arrive unchanged, because the writer's
// output is compared with them one for one. KELB_SOURCE_DIR is joined to the path at compile time.
// If the file cannot be opened, the two iterators meet at once and the result is an empty string,
// with no exception.
std::string Golden() {
  std::ifstream file(KELB_SOURCE_DIR "/tests/golden/default.cfg", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Fields set to values that are no default, so that a reader that misses a key shows it.
void ScrambleConfig() {
  // The numbers lie outside what a line of the file can set: SkipMemoryTest ends as 0 or 1, the
  // modifiers take 0 to 5, FrameRate takes 1 to 10. One that survives a read therefore cannot pass
  // for one that was read. ROMPath2 and ROMPath3 are not touched here, so a test that depends on
  // them has to set them itself.
  Config.SkipMemoryTest = 7;
  Config.InsertDisk1 = Config.InsertDisk2 = Config.InsertDisk3 = Config.InsertDisk4 = 0;
  Config.Debugger = Config.ShutDown = Config.InterruptKey = Config.ResetKey = 0;
  Config.CommandKey = Config.OptionKey = 9;
  Config.FrameRate = 99;
  Config.RAMSize = 99;
  Config.CurrentROMPath = 99;
  Config.DrivePath1 = Config.DrivePath2 = Config.DrivePath3 = Config.DrivePath4 = "stale";
  Config.ROMPath1 = "stale";
}

// The hot keys are held as PC scan codes: F1 to F10 run from 0x3B to 0x44, while F11 and F12 are
// 0x57 and 0x58. The eight defaults take F1 to F4 and F9 to F12, which leaves F5 to F8 (0x3F to
// 0x42) free. The case tables below rely on this when they pick a key that clashes or one that
// does not. ROMPath2 and ROMPath3 are not compared.
void ExpectDefaults() {
  EXPECT_EQ(Config.SkipMemoryTest, 0);
  EXPECT_EQ(Config.InsertDisk1, 0x3B);
  EXPECT_EQ(Config.InsertDisk2, 0x3C);
  EXPECT_EQ(Config.InsertDisk3, 0x3D);
  EXPECT_EQ(Config.InsertDisk4, 0x3E);
  EXPECT_EQ(Config.Debugger, 0x43);
  EXPECT_EQ(Config.ShutDown, 0x44);
  EXPECT_EQ(Config.InterruptKey, 0x57);
  EXPECT_EQ(Config.ResetKey, 0x58);
  EXPECT_EQ(Config.CommandKey, 0);
  EXPECT_EQ(Config.OptionKey, 3);
  EXPECT_EQ(Config.FrameRate, 1);
  EXPECT_EQ(Config.RAMSize, 1);
  EXPECT_EQ(Config.CurrentROMPath, 1);
  EXPECT_EQ(Config.DrivePath1, "");
  EXPECT_EQ(Config.DrivePath2, "");
  EXPECT_EQ(Config.DrivePath3, "");
  EXPECT_EQ(Config.DrivePath4, "");
  EXPECT_EQ(Config.ROMPath1, "Kelb.ROM");
}

// Config is one global record shared by the tests, so it is scrambled first: the defaults must
// then come from ReadConfig itself and not from start-up or an earlier test. An absent file is no
// error for the reader.
TEST(ShellConfigTest, MissingFileGivesTheDefaultsAndTheWriterTheGoldenFile) {
  TempDir dir;
  ScrambleConfig();
  ReadConfig(dir.File("absent.cfg"));
  ExpectDefaults();
  // Neither ScrambleConfig nor ExpectDefaults covers these two fields. They are emptied here so
  // that a path left by an earlier test cannot reach the written file and upset the byte
  // comparison.
  Config.ROMPath2.clear();
  Config.ROMPath3.clear();
  WriteConfig(dir.File("out.cfg"));
  EXPECT_EQ(dir.Read("out.cfg"), Golden());
}

// This is the other direction of the test above: there the defaults give the golden text, here the
// golden text gives the defaults. A changed default or template therefore needs the golden file
// changed with it.
TEST(ShellConfigTest, TheWrittenDefaultsReadBackAsTheDefaults) {
  TempDir dir;
  dir.Write("Kelb.cfg", Golden());
  ScrambleConfig();
  ReadConfig(dir.File("Kelb.cfg"));
  ExpectDefaults();
}

TEST(ShellConfigTest, NonDefaultSettingsAndLongPathsSurviveTheRoundTrip) {
  TempDir dir;
  // "/images/" is 8 characters, so 8 + 292 makes 300; the assertion below stops the test if one
  // part is changed alone. ROMPath1 adds ".rom" to it and so carries 304.
  const std::string long_path = "/images/" + std::string(292, 'p');
  ASSERT_EQ(long_path.size(), 300u);
  // Reading an absent file is how these tests bring the record into a known, valid state before
  // they change fields in it.
  ReadConfig(dir.File("absent.cfg"));
  Config.SkipMemoryTest = 1;
  // The eight hot keys are spread over F1 to F8 with none used twice, since the reader ends the
  // program when two of them meet. Each also differs from its own default: InsertDisk1 goes from
  // 0x3B to 0x40 and ResetKey from 0x58 to 0x3E. A value stored under the wrong key would thus
  // show as a wrong code.
  Config.InsertDisk1 = 0x40;  // F6
  Config.InsertDisk2 = 0x41;  // F7
  Config.InsertDisk3 = 0x42;  // F8
  Config.InsertDisk4 = 0x3F;  // F5
  Config.Debugger = 0x3B;     // F1
  Config.ShutDown = 0x3C;     // F2
  Config.InterruptKey = 0x3D; // F3
  Config.ResetKey = 0x3E;     // F4
  // Chosen so that no line of the file clashes with the settings read before it.
  Config.CommandKey = 1;
  Config.OptionKey = 4;
  Config.FrameRate = 10;
  Config.RAMSize = 4;
  Config.DrivePath1 = long_path;
  Config.DrivePath2 = "disk2.img";
  Config.DrivePath3 = "";
  Config.DrivePath4 = "D:\\MAC\\SYS.DSK";
  Config.ROMPath1 = long_path + ".rom";
  Config.ROMPath2 = "second.rom";
  Config.ROMPath3 = "third.rom";
  Config.CurrentROMPath = 3;
  // A copy by value, taken before the global record is scrambled, so that the expected settings
  // stay intact while Config is overwritten.
  const Configuration written = Config;
  WriteConfig(dir.File("Kelb.cfg"));

  ScrambleConfig();
  // ScrambleConfig leaves these two alone. Without this line the values assigned above would still
  // be in memory, and the comparisons would pass even if the reader skipped both keys.
  Config.ROMPath2 = Config.ROMPath3 = "stale";
  ReadConfig(dir.File("Kelb.cfg"));
  EXPECT_EQ(Config.SkipMemoryTest, written.SkipMemoryTest);
  EXPECT_EQ(Config.InsertDisk1, written.InsertDisk1);
  EXPECT_EQ(Config.InsertDisk2, written.InsertDisk2);
  EXPECT_EQ(Config.InsertDisk3, written.InsertDisk3);
  EXPECT_EQ(Config.InsertDisk4, written.InsertDisk4);
  EXPECT_EQ(Config.Debugger, written.Debugger);
  EXPECT_EQ(Config.ShutDown, written.ShutDown);
  EXPECT_EQ(Config.InterruptKey, written.InterruptKey);
  EXPECT_EQ(Config.ResetKey, written.ResetKey);
  EXPECT_EQ(Config.CommandKey, written.CommandKey);
  EXPECT_EQ(Config.OptionKey, written.OptionKey);
  EXPECT_EQ(Config.FrameRate, written.FrameRate);
  EXPECT_EQ(Config.RAMSize, written.RAMSize);
  EXPECT_EQ(Config.DrivePath1, long_path);
  EXPECT_EQ(Config.DrivePath2, written.DrivePath2);
  EXPECT_EQ(Config.DrivePath3, "");
  EXPECT_EQ(Config.DrivePath4, written.DrivePath4);
  EXPECT_EQ(Config.ROMPath1, written.ROMPath1);
  EXPECT_EQ(Config.ROMPath2, written.ROMPath2);
  EXPECT_EQ(Config.ROMPath3, written.ROMPath3);
  EXPECT_EQ(Config.CurrentROMPath, written.CurrentROMPath);

  // Written again, the file is the same byte for byte.
  const std::string first = dir.Read("Kelb.cfg");
  WriteConfig(dir.File("again.cfg"));
  EXPECT_EQ(dir.Read("again.cfg"), first);
}

// The name goes into the failure trace, and the contents become the file. The check takes no
// argument because it looks at the global Config; it is a std::function and not a plain function
// pointer because one case captures the long path it compares with.
struct ReadCase {
  const char* name;
  std::string contents;
  std::function<bool()> holds;  // checked on the settings after reading
};

// A refused line leaves its field at the last accepted value, or at the default if there was none:
// "RAMSize = 2" then "RAMSize = 3" gives 2, while "RAMSize = 3" alone gives 1. After "Debugger =
// F10" both Debugger and ShutDown stand at 0x44, but the next line moves ShutDown to F9, 0x43, and
// the file is accepted. No case here may end in a clash, because ReadConfig would then exit and
// take the whole test program with it.
std::vector<ReadCase> ReadCases() {
  // The "// " and the 251 letters put the text "RAMSize = 4" at offset 254 of the line. A reader
  // that took lines in pieces of that size would see it as a line of its own and set RAMSize to 4;
  // the case expects the default, 1.
  const std::string long_comment = "// " + std::string(251, 'x') + "RAMSize = 4";
  const std::string long_path(1000, 'q');
  return {
      {"RamSizeTwo", "RAMSize = 2\n", [] { return Config.RAMSize == 2; }},
      {"RamSizeFour", "RAMSize = 4\n", [] { return Config.RAMSize == 4; }},
      {"RamSizeThreeIgnored", "RAMSize = 3\n", [] { return Config.RAMSize == 1; }},
      {"RamSizeThreeKeepsThePreviousValue", "RAMSize = 2\nRAMSize = 3\n", [] { return Config.RAMSize == 2; }},
      {"ValueCompareIsExact", "RAMSize = 02\nFrameRate = +3\n",
       [] { return Config.RAMSize == 1 && Config.FrameRate == 1; }},
      {"KeyAgainstEqualsIgnored", "RAMSize=2\n", [] { return Config.RAMSize == 1; }},
      {"KeyAgainstEqualsWithBlankAfterIgnored", "RAMSize= 2\n", [] { return Config.RAMSize == 1; }},
      {"ValueAgainstEqualsAccepted", "RAMSize =2\n", [] { return Config.RAMSize == 2; }},
      {"LeadingAndTrailingWhiteSpace", " \t RAMSize \t =  \t 4 \t \n", [] { return Config.RAMSize == 4; }},
      // A value runs to the end of its line, so a path may hold blanks.
      {"PathWithBlanks", "DrivePath1 = My Disk.img \t \nROMPath2 =  Old  ROMs/plus.rom\r\n",
       [] { return Config.DrivePath1 == "My Disk.img" && Config.ROMPath2 == "Old  ROMs/plus.rom"; }},
      {"NumberWithTextAfterItIgnored", "RAMSize = 2 4\nInsertDisk1 = F5 F6\n",
       [] { return Config.RAMSize == 1 && Config.InsertDisk1 == 0x3B; }},
      {"NothingAfterEqualsIgnored", "DrivePath1 = \nROMPath1 =\n",
       [] { return Config.DrivePath1.empty() && Config.ROMPath1 == "Kelb.ROM"; }},
      {"KeyAloneIgnored", "RAMSize\n", [] { return Config.RAMSize == 1; }},
      {"KeysAreCaseSensitive", "ramsize = 2\nRamSize = 2\n", [] { return Config.RAMSize == 1; }},
      {"CommentAndEmptyLinesSkipped", "// Kelb\n//\n\n   \n// RAMSize = 2\nRAMSize = 4\n",
       [] { return Config.RAMSize == 4; }},
      {"CrLfLines", "RAMSize = 2\r\nDrivePath2 = disk.img\r\nCommandKey = 1\r\n",
       [] { return Config.RAMSize == 2 && Config.DrivePath2 == "disk.img" && Config.CommandKey == 1; }},
      {"LastLineWithoutLineFeed", "FrameRate = 5", [] { return Config.FrameRate == 5; }},
      {"DuplicateKeyLastWins", "FrameRate = 3\nFrameRate = 7\nDrivePath3 = a\nDrivePath3 = b\n",
       [] { return Config.FrameRate == 7 && Config.DrivePath3 == "b"; }},
      {"FrameRateRange", "FrameRate = 10\nFrameRate = 11\nFrameRate = 0\n", [] { return Config.FrameRate == 10; }},
      {"SkipMemoryTestOne", "SkipMemoryTest = 1\n", [] { return Config.SkipMemoryTest == 1; }},
      {"SkipMemoryTestYesReadsAsZero", "SkipMemoryTest = 1\nSkipMemoryTest = yes\n",
       [] { return Config.SkipMemoryTest == 0; }},
      {"HotKeyMovedToAFreeKey", "ResetKey = F5\nInsertDisk1 = F12\n",
       [] { return Config.ResetKey == 0x3F && Config.InsertDisk1 == 0x58; }},
      {"HotKeyOutsideTheListIgnored", "InsertDisk1 = F13\nInsertDisk2 = f6\nInsertDisk3 = F05\n",
       [] { return Config.InsertDisk1 == 0x3B && Config.InsertDisk2 == 0x3C && Config.InsertDisk3 == 0x3D; }},
      {"CommandZeroWithOptionOneAccepted", "CommandKey = 0\nOptionKey = 1\n",
       [] { return Config.CommandKey == 0 && Config.OptionKey == 1; }},
      {"CommandAndOptionOnTheSameSideAccepted", "OptionKey = 1\nCommandKey = 1\n",
       [] { return Config.CommandKey == 1 && Config.OptionKey == 1; }},
      {"ModifiersMovedInASafeOrder", "OptionKey = 1\nCommandKey = 3\nOptionKey = 0\n",
       [] { return Config.CommandKey == 3 && Config.OptionKey == 0; }},
      // The checks look at the settings after the whole file, not after each line.
      {"HotKeysSwappedOverThreeLines", "InsertDisk1 = F5\nInsertDisk2 = F1\nInsertDisk1 = F2\n",
       [] { return Config.InsertDisk1 == 0x3C && Config.InsertDisk2 == 0x3B; }},
      {"DebuggerAndShutDownSwapped", "Debugger = F10\nShutDown = F9\n",
       [] { return Config.Debugger == 0x44 && Config.ShutDown == 0x43; }},
      {"OptionZeroBeforeCommandMoved", "OptionKey = 0\nCommandKey = 3\n",
       [] { return Config.OptionKey == 0 && Config.CommandKey == 3; }},
      {"ModifierOutsideTheListIgnored", "OptionKey = 6\nCommandKey = -1\n",
       [] { return Config.OptionKey == 3 && Config.CommandKey == 0; }},
      {"RomPaths", "ROMPath1 = a.rom\nROMPath2 = b.rom\nROMPath3 = c.rom\nCurrentROMPath = 3\nCurrentROMPath = 4\n",
       [] {
         // The file's last line, "CurrentROMPath = 4", is outside 1 to 3, so the 3 from the line
         // before it stands.
         return Config.ROMPath1 == "a.rom" && Config.ROMPath2 == "b.rom" && Config.ROMPath3 == "c.rom" &&
                Config.CurrentROMPath == 3;
       }},
      {"UnknownKeyIgnored", "Colour = 2\nRAMSize = 2\n", [] { return Config.RAMSize == 2; }},
      // A whole line is one line, however long: the tail of a long comment is no setting.
      {"LongCommentLineStaysOneLine", long_comment + "\n", [] { return Config.RAMSize == 1; }},
      {"LongValueReadWhole", "DrivePath4 = " + long_path + "\n",
       [long_path] { return Config.DrivePath4 == long_path; }},
  };
}

TEST(ShellConfigTest, ReaderCases) {
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("Kelb.cfg", c.contents);
    // Scrambling before each case keeps one that expects a default from passing on what the
    // previous case left in Config.
    ScrambleConfig();
    Config.ROMPath2 = Config.ROMPath3 = "";
    testing::internal::CaptureStderr();  // the lines it cannot take are named there
    ReadConfig(dir.File("Kelb.cfg"));
    // The text is dropped, but the call is needed: it ends the capture, and gtest allows one
    // capture of standard error at a time, so the next round could not start its own. The wording
    // of the messages is checked by the NoteCases table.
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(c.holds());
  }
}

struct ErrorCase {
  const char* name;
  std::string contents;
};

// Each file leaves two settings on the same key once it has been read to its end. "Debugger = F10"
// alone meets ShutDown's default, and "ResetKey = F1" meets InsertDisk1's. In the case with three
// disk lines, F5 and F1 are fine, but the last line puts InsertDisk1 on F3, 0x3D, which
// InsertDisk3 still holds. Likewise "CommandKey = 3" meets the default OptionKey of 3.
const ErrorCase kErrorCases[] = {
    {"DebuggerOnTheShutDownKey", "Debugger = F10\n"},
    {"InsertDiskOnTheInterruptKey", "InsertDisk1 = F11\n"},
    {"TwoMovedKeysMeet", "InsertDisk1 = F6\nInsertDisk2 = F6\n"},
    {"ClashMadeByTheLastLine", "InsertDisk1 = F5\nInsertDisk2 = F1\nInsertDisk1 = F3\n"},
    {"OptionZeroWithCommandLeftAlt", "OptionKey = 0\nCommandKey = 3\nCommandKey = 1\n"},
    {"CommandCtrlWithOptionCtrl", "CommandKey = 3\n"},
    {"CommandRightCtrlWithOptionCtrl", "OptionKey = 3\nCommandKey = 5\n"},
    {"OptionAltWithCommandLeftAlt", "CommandKey = 1\nOptionKey = 0\n"},
    {"ErrorAfterValidLines", "// comment\nRAMSize = 2\n\nResetKey = F1\n"},
};

// EXPECT_EXIT runs ReadConfig in a child process, so the exit does not end the test and the
// child's changes to Config are not seen here. With the "fast" style the child is forked at that
// point and finds the file that the loop has just written. The pattern is anchored at both ends,
// so the error line has to be all that the child prints.
TEST(ShellConfigDeathTest, ClashesEndTheProgramWithTheConfigurationErrorStatus) {
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("Kelb.cfg", c.contents);
    EXPECT_EXIT(ReadConfig(dir.File("Kelb.cfg")), testing::ExitedWithCode(2),
                "^Kelb: error in \\.cfg file: you cannot assign the same key more than once\\.\n$");
  }
}

// What reading the file printed on standard error.
std::string ReadConfigMessages(const std::string& file_name) {
  // The call also has a lasting effect: Config keeps what was read, and callers check it
  // afterwards. ReadConfig has to return for the capture to end, so a file whose keys clash
  // belongs in a death test instead.
  testing::internal::CaptureStderr();
  ReadConfig(file_name);
  return testing::internal::GetCapturedStderr();
}

struct NoteCase {
  const char* name;
  std::string contents;
  std::string messages;  // every "%s" stands for the file's name
};

// The text is taken by value and changed in place, 2 being the length of "%s". Each search begins
// again at the start of the text, so the name must not hold "%s" itself, or the loop would not
// end.
std::string WithName(std::string text, const std::string& name) {
  for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, name);
  return text;
}

// Lines are counted from 1, with blank and comment lines included. Quoted text is cut after 40
// characters and unprintable ones become "?": the escape byte, "[2J" and 50 letters are 54
// characters, of which "?[2J" and 36 letters are shown, then "...". A SkipMemoryTest value other
// than 0 or 1 is the exception to "ignored", since it does change the setting, to 0.
std::vector<NoteCase> NoteCases() {
  // The reader names at most 20 lines and then gives a count of the rest. Of these 25 bad lines,
  // the first 20 get a message each and the other 5 share the closing one.
  std::string many;
  for (int i = 0; i < 25; ++i) many += "RAMSize = 3\n";
  std::string many_notes;
  for (int i = 1; i <= 20; ++i)
    many_notes += "Kelb: %s line " + std::to_string(i) + " ignored: RAMSize takes 1, 2 or 4, not \"3\".\n";
  return {
      {"AcceptedLinesAreSilent",
       "// comment\n\n  \nRAMSize = 2\nDrivePath1 = \nROMPath2 =\nSkipMemoryTest = 0\nSkipMemoryTest = 1\n", ""},
      {"OutOfRange", "RAMSize = 3\n", "Kelb: %s line 1 ignored: RAMSize takes 1, 2 or 4, not \"3\".\n"},
      {"Malformed", "RAMSize = 02\nInsertDisk1 = f1\nFrameRate = 2 3\n",
       "Kelb: %s line 1 ignored: RAMSize takes 1, 2 or 4, not \"02\".\n"
       "Kelb: %s line 2 ignored: InsertDisk1 takes F1 to F12, not \"f1\".\n"
       "Kelb: %s line 3 ignored: FrameRate takes 1 to 10, not \"2 3\".\n"},
      {"EveryRange",
       "CommandKey = 6\nOptionKey = x\nCurrentROMPath = 0\nShutDown = F13\n",
       "Kelb: %s line 1 ignored: CommandKey takes 0 to 5, not \"6\".\n"
       "Kelb: %s line 2 ignored: OptionKey takes 0 to 5, not \"x\".\n"
       "Kelb: %s line 3 ignored: CurrentROMPath takes 1, 2 or 3, not \"0\".\n"
       "Kelb: %s line 4 ignored: ShutDown takes F1 to F12, not \"F13\".\n"},
      {"UnknownKey", "RAMSize = 2\nColour = red\n", "Kelb: %s line 2 ignored: unknown key \"Colour\".\n"},
      {"KeyAgainstItsEquals", "RAMSize=2\nFrameRate= 3\n",
       "Kelb: %s line 1 ignored: a blank is needed between RAMSize and \"=\".\n"
       "Kelb: %s line 2 ignored: a blank is needed between FrameRate and \"=\".\n"},
      {"NotASetting", "RAMSize = 2\nRAMSize 2\nhello\n#x = 1\n",
       "Kelb: %s line 2 ignored: not a \"key = value\" setting.\n"
       "Kelb: %s line 3 ignored: not a \"key = value\" setting.\n"
       "Kelb: %s line 4 ignored: unknown key \"#x\".\n"},
      {"NoValue", "RAMSize =\nCommandKey =   \n",
       "Kelb: %s line 1 ignored: no value for RAMSize.\n"
       "Kelb: %s line 2 ignored: no value for CommandKey.\n"},
      {"SkipMemoryTestOtherValue", "SkipMemoryTest = yes\n",
       "Kelb: %s line 1: SkipMemoryTest takes 0 or 1; \"yes\" is read as 0.\n"},
      {"QuotedTextIsShortAndPrintable", "RAMSize = \x1b[2J" + std::string(50, 'x') + "\n",
       "Kelb: %s line 1 ignored: RAMSize takes 1, 2 or 4, not \"?[2J" + std::string(36, 'x') + "...\".\n"},
      {"ManyNotes", many, many_notes + "Kelb: %s: 5 more lines like these.\n"},
  };
}

// The whole of standard error is compared, so an extra message fails a case just as a lost one
// does.
TEST(ShellConfigTest, EveryLineTheReaderCannotTakeIsNamed) {
  for (const NoteCase& c : NoteCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("Kelb.cfg", c.contents);
    EXPECT_EQ(ReadConfigMessages(dir.File("Kelb.cfg")), WithName(c.messages, dir.File("Kelb.cfg")));
  }
}

// The first line is refused with a message and the second puts Debugger on ShutDown's default key,
// so one file causes both kinds of output. The pattern has no "^" because the file's name stands
// before "ignored:", but its "$" makes the clash error the last thing printed.
TEST(ShellConfigTest, NamedLinesComeBeforeTheClashError) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  dir.Write("Kelb.cfg", "RAMSize = 3\nDebugger = F10\n");
  EXPECT_EXIT(ReadConfig(dir.File("Kelb.cfg")), testing::ExitedWithCode(2),
              "ignored: RAMSize takes 1, 2 or 4, not \"3\"\\.\n"
              "Kelb: error in \\.cfg file: you cannot assign the same key more than once\\.\n$");
}

// Settings that no single line may break: under a check after every line, the written file
// would be refused at the next start.
std::vector<std::function<void()>> SettingsToRoundTrip() {
  return {
      [] {  // the first two drives' keys swapped
        // Whichever of the two lines comes first in the file, its key is still the other drive's
        // default at that moment.
        Config.InsertDisk1 = 0x3C;
        Config.InsertDisk2 = 0x3B;
      },
      [] {  // every hot key moved one place on
        // The eight hot keys form a ring: each takes the default of the next, and ResetKey takes
        // F1 from InsertDisk1. The jumps from 0x3E to 0x43 and from 0x44 to 0x57 are F4 to F9 and
        // F10 to F11. No free key is involved, so the first hot key line read is bound to meet a
        // default that another setting still holds.
        Config.InsertDisk1 = 0x3C, Config.InsertDisk2 = 0x3D, Config.InsertDisk3 = 0x3E, Config.InsertDisk4 = 0x43;
        Config.Debugger = 0x44, Config.ShutDown = 0x57, Config.InterruptKey = 0x58, Config.ResetKey = 0x3B;
      },
      [] {  // written before the command key, the option key would meet the default command key
        Config.CommandKey = 3;
        Config.OptionKey = 0;
      },
      [] {  // paths with blanks in them
        Config.DrivePath1 = "My Disk.img";
        Config.ROMPath3 = "C:\\Mac ROMs\\Plus v3.rom";
        Config.CurrentROMPath = 3;
      },
  };
}

// Each change starts from the defaults with ROMPath2 and ROMPath3 emptied, so the cases do not
// build on each other. Here the whole record is compared with its copy, and the file's text is
// printed if they differ.
TEST(ShellConfigTest, WhatTheProgramWritesReadsBackToTheSameSettings) {
  for (const std::function<void()>& change : SettingsToRoundTrip()) {
    TempDir dir;
    ReadConfig(dir.File("absent.cfg"));
    Config.ROMPath2.clear();
    Config.ROMPath3.clear();
    change();
    const Configuration written = Config;
    ASSERT_TRUE(WriteConfig(dir.File("Kelb.cfg")));
    ScrambleConfig();
    EXPECT_EQ(ReadConfigMessages(dir.File("Kelb.cfg")), "");
    EXPECT_TRUE(Config == written) << dir.Read("Kelb.cfg");
  }
}

// This comment line is exactly kMaxConfigLine bytes and the first path exactly kMaxConfigPath, so
// both bounds are inclusive. The second path is one byte over. Its line, 13 + 65505 = 65518 bytes,
// is still under the line bound of 65536, so the refusal comes from the path's bound and costs one
// line, not the whole file. The number in the expected message is a literal and has to follow
// kMaxConfigPath.
TEST(ShellConfigTest, LinesAndPathsUpToTheirBoundsAreRead) {
  TempDir dir;
  const std::string comment = "//" + std::string(kMaxConfigLine - 2, 'c');
  const std::string path(kMaxConfigPath, 'p');
  // Written with its blanks, the longest path still fits a line.
  ASSERT_LE(std::string("DrivePath1 = ").size() + path.size(), kMaxConfigLine);
  dir.Write("Kelb.cfg", comment + "\nDrivePath1 =" + path + "\nDrivePath2 = " + path + "q\n");
  EXPECT_EQ(ReadConfigMessages(dir.File("Kelb.cfg")),
            "Kelb: " + dir.File("Kelb.cfg") + " line 3 ignored: DrivePath2 is longer than 65504 bytes.\n");
  EXPECT_EQ(Config.DrivePath1, path);
  EXPECT_EQ(Config.DrivePath2, "");
}

// The reason is given without the words around it, because the reader's message and the writer's
// refusal each wrap the same text in their own sentence.
struct OtherFileCase {
  const char* name;
  std::function<void(const TempDir&)> make;  // makes "Kelb.cfg"
  std::string why;
};

std::vector<OtherFileCase> OtherFileCases() {
  return {
      {"ZeroByte", [](const TempDir& d) { d.Write("Kelb.cfg", std::string("RAMSize = 2\n\x4d\x1f\0\0", 16)); },
       "line 2 holds a zero byte"},
      {"LineOverTheBound",
       [](const TempDir& d) { d.Write("Kelb.cfg", "RAMSize = 2\n\n" + std::string(kMaxConfigLine + 1, 'x')); },
       "line 3 is longer than 65536 bytes"},
      {"NoSetting", [](const TempDir& d) { d.Write("Kelb.cfg", "# Notes\n\nram size = 2\n"); }, "it holds no setting"},
      {"Directory", [](const TempDir& d) { std::filesystem::create_directory(d.File("Kelb.cfg")); }, "a directory"},
      {"Pipe", [](const TempDir& d) { ASSERT_EQ(mkfifo(d.File("Kelb.cfg").c_str(), 0644), 0); },
       "not a regular file"},
  };
}

// Every entry of the folder with its contents ("<dir>" for a folder, "<other>" for the rest).
std::map<std::string, std::string> Snapshot(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    // Entries that are neither folder nor regular file are not opened, since reading a pipe here
    // would block. The map sorts by name, so two snapshots compare equal whatever order the folder
    // is listed in.
    files[name] = entry.is_directory() ? "<dir>" : entry.is_regular_file() ? dir.Read(name) : "<other>";
  }
  return files;
}

// The snapshot is taken after the file is made and compared after both calls, so it covers a
// changed file as well as a temporary one left beside it. The writer is asked separately because
// it makes its own check of the file and has to reach the same reason.
TEST(ShellConfigTest, AFileOfAnotherKindIsNeitherReadNorReplaced) {
  for (const OtherFileCase& c : OtherFileCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir);
    const auto before = Snapshot(dir);
    const std::string name = dir.File("Kelb.cfg");
    ScrambleConfig();
    EXPECT_EQ(ReadConfigMessages(name), "Kelb: " + name + " is not a configuration file (" + c.why +
                                            "); the defaults are used and the file will not be rewritten.\n");
    ExpectDefaults();
    std::string why;
    EXPECT_FALSE(WriteConfig(name, &why));
    EXPECT_EQ(why, "it is not a configuration file (" + c.why + ")");
    EXPECT_EQ(Snapshot(dir), before);
  }
}

// The writer's check of the file before it replaces it reads the file without the reader, with
// no more of a line kept than the start of its first word: it must take the files that the
// reader takes and refuse the others for the reader's reason, wherever the line's parts fall.
TEST(ShellConfigTest, TheWriterTakesTheFilesThatTheReaderTakes) {
  // These put a line's first word 5000 bytes into it, so a check that works through the file in
  // pieces has to carry its place in the line from one piece to the next.
  const std::string blanks(5000, ' ');
  const std::string texts[] = {
      "",
      "\n\n  \t\n",
      "// only a comment\n",
      "RAMSize = 2",
      "RAMSize = 2\r\n",
      "RAMSize=2\n",
      "Kelb=2\n",
      "RAMSize=" + std::string(200, 'x') + "\n",
      std::string(200, 'x') + "=RAMSize\n",
      "Dear diary,\n" + blanks + "RAMSize = 2\n",
      "Dear diary,\n" + blanks + "// RAMSize = 2\n",
      "\t\v\f\rRAMSize\t=\t2\n",
      "RAMSize2 = 2\n",
      "ramsize = 2\n",
      "/ / RAMSize = 2\n",
      "Dear diary,\n" + blanks + "\nit rained.",
      "Dear diary,\nRAMSize = 2\n",
      std::string(kMaxConfigLine, 'x') + "\nRAMSize = 2\n",
      std::string(kMaxConfigLine + 1, 'x') + "\nRAMSize = 2\n",
      "RAMSize = 2\n" + std::string(kMaxConfigLine, ' ') + "\n",
      "RAMSize = 2\n" + std::string(kMaxConfigLine, ' ') + std::string(1, '\0'),
      "RAMSize = 2\n\n" + std::string(kMaxConfigLine, 'x') + "\n" + std::string(1, '\0'),
      std::string("RAMSize = 2\n\0", 13),
      std::string("\0", 1),
  };
  // No expected verdict is listed: what ReadConfigStream says about the text is the expectation
  // for WriteConfig. A new text can be added without deciding its outcome, but the test shows that
  // the two agree, not that the verdict is the wanted one.
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40) + "... of " + std::to_string(text.size()) + " bytes");
    // The explicit size makes zero bytes part of the data. The cast is needed because fmemopen
    // takes a non-const pointer; mode "r" does not write through it. The first text is empty, so
    // the C library has to accept a size of zero.
    std::FILE* stream = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    ASSERT_NE(stream, nullptr);
    const ConfigReading reading = ReadConfigStream(stream, Configuration{});
    std::fclose(stream);
    TempDir dir;
    // The folder is new for each text because a successful WriteConfig replaces the file.
    dir.Write("Kelb.cfg", text);
    std::string why;
    const bool written = WriteConfig(dir.File("Kelb.cfg"), &why);
    EXPECT_EQ(written, reading.is_configuration) << why;
    if (!reading.is_configuration) {
      EXPECT_EQ(why, "it is not a configuration file (" + reading.why_not + ")");
    }
  }
}

// A failed read is kept apart from an absent file, which gives the defaults and can be written.
// Here the defaults are used too, but the error is reported and the writer refuses, since it
// cannot tell what it would replace.
TEST(ShellConfigTest, AFileThatCannotBeReadIsNeitherReadNorReplaced) {
  // The kernel answers a read at offset 0 of the process's own memory with an input/output error.
  const std::string name = "/proc/self/mem";
  if (!std::filesystem::exists(name)) GTEST_SKIP() << "no file that fails to read";
  ScrambleConfig();
  EXPECT_EQ(ReadConfigMessages(name), "Kelb: " + name +
                                          " could not be read (Input/output error); the defaults are used and the "
                                          "file will not be rewritten.\n");
  ExpectDefaults();
  std::string why;
  EXPECT_FALSE(WriteConfig(name, &why));
  EXPECT_EQ(why, "it could not be read (Input/output error)");
}

TEST(ShellConfigTest, AnUnreadableFileIsNeitherReadNorReplaced) {
  TempDir dir;
  dir.Write("Kelb.cfg", "RAMSize = 2\n");
  // Mode 0 takes away all access, but root is not bound by permission bits, so the read and the
  // write are tried inside the AsOrdinaryUser scope.
  chmod(dir.File("Kelb.cfg").c_str(), 0);
  dir.AllowEveryone();
  {
    AsOrdinaryUser user;
    EXPECT_EQ(ReadConfigMessages(dir.File("Kelb.cfg")),
              "Kelb: " + dir.File("Kelb.cfg") +
                  " could not be read (Permission denied); the defaults are used and the file will not be rewritten.\n");
    // The file says 2, so a 1 here is the default and shows that nothing was taken from it.
    EXPECT_EQ(Config.RAMSize, 1);
    EXPECT_FALSE(WriteConfig(dir.File("Kelb.cfg")));
  }
  // The mode is restored so that the file can be read back, whoever runs the test.
  chmod(dir.File("Kelb.cfg").c_str(), 0644);
  EXPECT_EQ(dir.Read("Kelb.cfg"), "RAMSize = 2\n");
}

TEST(ShellConfigTest, ANewFileIsCreatedWithNothingLeftBeside) {
  TempDir dir;
  ReadConfig(dir.File("absent.cfg"));
  EXPECT_TRUE(WriteConfig(dir.File("Kelb.cfg")));
  // The expected contents come from the file itself, so this checks the names: Kelb.cfg and no
  // other entry.
  EXPECT_EQ(Snapshot(dir), (std::map<std::string, std::string>{{"Kelb.cfg", dir.Read("Kelb.cfg")}}));
}

struct RefusedWriteCase {
  const char* name;
  std::function<void(const TempDir&)> make;  // prepares the folder
  const char* file;                          // the name written
  std::string why;
};

std::vector<RefusedWriteCase> RefusedWriteCases() {
  return {
      {"MissingFolder", [](const TempDir&) {}, "no-such-folder/Kelb.cfg", "No such file or directory"},
      {"FolderIsAFile", [](const TempDir& d) { d.Write("file", "x"); }, "file/Kelb.cfg", "Not a directory"},
      {"ReadOnlyFile",
       [](const TempDir& d) {
         d.Write("Kelb.cfg", "RAMSize = 2\n");
         chmod(d.File("Kelb.cfg").c_str(), 0444);
       },
       "Kelb.cfg", "it is read-only"},
      {"RomImage", [](const TempDir& d) { d.Write("Kelb.cfg", std::string("\x4d\x1f\x81\x72\0\x40", 6)); },
       "Kelb.cfg", "it is not a configuration file (line 1 holds a zero byte)"},
  };
}

TEST(ShellConfigTest, AWriteThatIsRefusedSaysWhyAndChangesNothing) {
  for (const RefusedWriteCase& c : RefusedWriteCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir);
    const auto before = Snapshot(dir);
    // This loads valid settings, so the refusal can come from the target alone. It is done before
    // the capture starts, which leaves the captured text to WriteConfig.
    ReadConfig(dir.File("absent.cfg"));
    testing::internal::CaptureStderr();
    std::string why;
    EXPECT_FALSE(WriteConfig(dir.File(c.file), &why));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the caller reports it
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(Snapshot(dir), before);
  }
}

// The folder's mode 0555 lets it be entered and listed but not added to, so a new file cannot be
// created. The reason is declared outside the inner scope because it is checked after the ordinary
// user's part has ended.
TEST(ShellConfigTest, AReadOnlyFolderIsReported) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("ro"));
  chmod(dir.File("ro").c_str(), 0555);
  dir.AllowEveryone();
  std::string why;
  {
    AsOrdinaryUser user;
    EXPECT_FALSE(WriteConfig(dir.File("ro/Kelb.cfg"), &why));
  }
  EXPECT_EQ(why, "Permission denied");
  chmod(dir.File("ro").c_str(), 0755);
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("ro")));
}

TEST(ShellConfigTest, AReplacedFileKeepsItsModeAndItsLink) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("settings"));
  dir.Write("settings/kelb.cfg", "RAMSize = 2\n");
  chmod(dir.File("settings/kelb.cfg").c_str(), 0600);
  // A relative link target is resolved from the link's own folder, so this points to
  // settings/kelb.cfg inside the temporary folder. A writer that replaced the name it was given
  // would turn the link into a plain file and leave the real one old; the checks below look at
  // both.
  std::filesystem::create_symlink("settings/kelb.cfg", dir.File("Kelb.cfg"));
  ReadConfig(dir.File("Kelb.cfg"));
  EXPECT_EQ(Config.RAMSize, 2);
  Config.FrameRate = 4;
  ASSERT_TRUE(WriteConfig(dir.File("Kelb.cfg")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("Kelb.cfg")));
  EXPECT_NE(dir.Read("settings/kelb.cfg").find("FrameRate = 4\n"), std::string::npos);
  struct stat status;
  ASSERT_EQ(stat(dir.File("settings/kelb.cfg").c_str(), &status), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions. 0600 is stricter
  // than the usual mode of a new file, so a replacement made without copying the old mode would
  // show.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("settings")),
                          std::filesystem::directory_iterator()),
            1);
}

// The write under a file-size limit far below the file's size, as on a full disk: either the
// write fails (the limit's signal ignored) or the process is ended in the middle of it.
void WriteUnderAFileSizeLimit(const std::string& name, bool ended_by_the_signal) {
  // Run this in a child process: it lowers a limit for the whole process, changes a signal's
  // handling and does not return. The name is relative to the working folder and has to be absent
  // there, so that the defaults are loaded.
  ReadConfig("absent.cfg");
  // This makes the new text differ from the golden file, so a replacement, even a partial one,
  // would be seen.
  Config.RAMSize = 4;
  const rlimit limit = {100, 100};
  setrlimit(RLIMIT_FSIZE, &limit);
  // A write past the limit raises SIGXFSZ. By default that ends the process on the spot; when
  // ignored, the write fails instead with the error "File too large".
  std::signal(SIGXFSZ, ended_by_the_signal ? SIG_DFL : SIG_IGN);
  std::string why;
  const bool saved = WriteConfig(name, &why);
  std::fprintf(stderr, "%s\n", saved ? "saved" : why.c_str());
  // The status is turned round on purpose: 0 means that the save failed, as the test wants, and 1
  // that it went through. _Exit skips exit handlers and the flushing of streams, which loses
  // nothing here because standard error is not buffered.
  std::_Exit(saved ? 1 : 0);
}

// Both children get the same folder, and after each it must hold the golden file and nothing else.
// In the second run the signal ends the child during the write, so no clean-up code of its own can
// remove a half-written file; none may have been left under a name in the folder.
TEST(ShellConfigDeathTest, AWriteCutShortLeavesTheOldFileWhole) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  dir.Write("Kelb.cfg", Golden());
  EXPECT_EXIT(WriteUnderAFileSizeLimit(dir.File("Kelb.cfg"), false), testing::ExitedWithCode(0),
              "^File too large\n$");
  EXPECT_EQ(Snapshot(dir), (std::map<std::string, std::string>{{"Kelb.cfg", Golden()}}));
  EXPECT_EXIT(WriteUnderAFileSizeLimit(dir.File("Kelb.cfg"), true), testing::KilledBySignal(SIGXFSZ), "");
  EXPECT_EQ(Snapshot(dir), (std::map<std::string, std::string>{{"Kelb.cfg", Golden()}}));
}

// Drives are numbered from 1. The result points into the global Config, so a change through it
// changes the setting, and a number outside 1 to 4 gives a null pointer that the caller has to
// check for.
TEST(ShellConfigTest, DrivePathOfNamesTheFourDrives) {
  EXPECT_EQ(DrivePathOf(1), &Config.DrivePath1);
  EXPECT_EQ(DrivePathOf(2), &Config.DrivePath2);
  EXPECT_EQ(DrivePathOf(3), &Config.DrivePath3);
  EXPECT_EQ(DrivePathOf(4), &Config.DrivePath4);
  EXPECT_EQ(DrivePathOf(0), nullptr);
  EXPECT_EQ(DrivePathOf(5), nullptr);
}

// A number outside 1 to 3 (the record before the file is read) chooses the first path.
TEST(ShellConfigTest, CurrentRomPathFollowsCurrentROMPath) {
  // The table holds addresses, so the test asks for the very field and not for an equal string.
  // The key name is checked beside it because it is found by a separate call, which must make the
  // same choice for the same number.
  const struct {
    uint8_t current;
    const std::string* path;
    const char* key;
  } cases[] = {
      {0, &Config.ROMPath1, "ROMPath1"}, {1, &Config.ROMPath1, "ROMPath1"}, {2, &Config.ROMPath2, "ROMPath2"},
      {3, &Config.ROMPath3, "ROMPath3"}, {4, &Config.ROMPath1, "ROMPath1"}, {255, &Config.ROMPath1, "ROMPath1"},
  };
  const uint8_t saved = Config.CurrentROMPath;
  for (const auto& c : cases) {
    // A uint8_t would be printed as a character, so it is widened to show the number in the trace.
    SCOPED_TRACE(static_cast<int>(c.current));
    Config.CurrentROMPath = c.current;
    EXPECT_EQ(&CurrentRomPath(), c.path);
    EXPECT_EQ(ConfigKeyName(CurrentRomPathField()), c.key);
  }
  // The last case leaves 255 in the shared record, so the value from before the loop is put back
  // for the tests that follow.
  Config.CurrentROMPath = saved;
}

}  // namespace
