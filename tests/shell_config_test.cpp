// The configuration file: the reader's matching and checks, the writer's template, and the
// round trip between them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "process_runner.h"
#include "shell/config.h"

namespace {

std::string Golden() {
  std::ifstream file(KELB_SOURCE_DIR "/tests/golden/default.cfg", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Fields set to values that are no default, so that a reader that misses a key shows it.
void ScrambleConfig() {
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

TEST(ShellConfigTest, MissingFileGivesTheDefaultsAndTheWriterTheGoldenFile) {
  TempDir dir;
  ScrambleConfig();
  ReadConfig(dir.File("absent.cfg"));
  ExpectDefaults();
  Config.ROMPath2.clear();
  Config.ROMPath3.clear();
  WriteConfig(dir.File("out.cfg"));
  EXPECT_EQ(dir.Read("out.cfg"), Golden());
}

TEST(ShellConfigTest, TheWrittenDefaultsReadBackAsTheDefaults) {
  TempDir dir;
  dir.Write("Kelb.cfg", Golden());
  ScrambleConfig();
  ReadConfig(dir.File("Kelb.cfg"));
  ExpectDefaults();
}

TEST(ShellConfigTest, NonDefaultSettingsAndLongPathsSurviveTheRoundTrip) {
  TempDir dir;
  const std::string long_path = "/images/" + std::string(292, 'p');
  ASSERT_EQ(long_path.size(), 300u);
  ReadConfig(dir.File("absent.cfg"));
  Config.SkipMemoryTest = 1;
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
  const Configuration written = Config;
  WriteConfig(dir.File("Kelb.cfg"));

  ScrambleConfig();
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

TEST(ShellConfigTest, AFileThatCannotBeCreatedIsSilentlySkipped) {
  TempDir dir;
  ReadConfig(dir.File("absent.cfg"));
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  WriteConfig(dir.File("no-such-folder/Kelb.cfg"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(dir.Exists("no-such-folder"));
}

struct ReadCase {
  const char* name;
  std::string contents;
  std::function<bool()> holds;  // checked on the settings after reading
};

std::vector<ReadCase> ReadCases() {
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
      {"ValueEndsAtWhiteSpace", "DrivePath1 = a.img b.img\n", [] { return Config.DrivePath1 == "a.img"; }},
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
      {"ModifierOutsideTheListIgnored", "OptionKey = 6\nCommandKey = -1\n",
       [] { return Config.OptionKey == 3 && Config.CommandKey == 0; }},
      {"RomPaths", "ROMPath1 = a.rom\nROMPath2 = b.rom\nROMPath3 = c.rom\nCurrentROMPath = 3\nCurrentROMPath = 4\n",
       [] {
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
    ScrambleConfig();
    Config.ROMPath2 = Config.ROMPath3 = "";
    ReadConfig(dir.File("Kelb.cfg"));
    EXPECT_TRUE(c.holds());
  }
}

struct ErrorCase {
  const char* name;
  std::string contents;
};

const ErrorCase kErrorCases[] = {
    // After the first line both keys hold F10.
    {"DebuggerAndShutDownSwapped", "Debugger = F10\nShutDown = F9\n"},
    {"ShutDownAndDebuggerSwapped", "ShutDown = F9\nDebugger = F10\n"},
    {"InsertDiskOnTheInterruptKey", "InsertDisk1 = F11\n"},
    {"TwoMovedKeysMeet", "InsertDisk1 = F6\nInsertDisk2 = F6\n"},
    // The check runs after every line, so a later line cannot repair it.
    {"OptionZeroBeforeCommandMoved", "OptionKey = 0\nCommandKey = 3\n"},
    {"CommandCtrlWithOptionCtrl", "CommandKey = 3\n"},
    {"CommandRightCtrlWithOptionCtrl", "OptionKey = 3\nCommandKey = 5\n"},
    {"OptionAltWithCommandLeftAlt", "CommandKey = 1\nOptionKey = 0\n"},
    {"ErrorAfterValidLines", "// comment\nRAMSize = 2\n\nResetKey = F1\n"},
};

TEST(ShellConfigDeathTest, ClashesEndTheProgramWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("Kelb.cfg", c.contents);
    EXPECT_EXIT(ReadConfig(dir.File("Kelb.cfg")), testing::ExitedWithCode(0),
                "^Kelb: error in \\.cfg file: you cannot assign the same key more than once\\.\n$");
  }
}

TEST(ShellConfigTest, DrivePathOfNamesTheFourDrives) {
  EXPECT_EQ(DrivePathOf(1), &Config.DrivePath1);
  EXPECT_EQ(DrivePathOf(2), &Config.DrivePath2);
  EXPECT_EQ(DrivePathOf(3), &Config.DrivePath3);
  EXPECT_EQ(DrivePathOf(4), &Config.DrivePath4);
  EXPECT_EQ(DrivePathOf(0), nullptr);
  EXPECT_EQ(DrivePathOf(5), nullptr);
}

}  // namespace
