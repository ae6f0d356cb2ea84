// The real-time clock: its commands bit-banged through the port B line operations as the VIA's
// wiring calls them, the seconds counters, the parameter RAM with its defaults, and the
// parameter-RAM file as it is loaded at start and replaced when the guest saves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "machine/mouse.h"
#include "machine/rtc.h"
#include "process_runner.h"

namespace {

namespace fs = std::filesystem;

// Port B as the clock sees it: bit 2 the chip enable (0 enables), bit 1 the data clock, bit 0
// the data; the mouse lines sit in bits 3 to 5.
constexpr uint8_t kDisabled = 0x04;
constexpr uint8_t kClock = 0x02;
constexpr uint8_t kDataOut = 0x87;  // DDRB with the data line an output
constexpr uint8_t kDataIn = 0x86;   // DDRB with the data line an input

// One write of port B as the wiring makes it: the output operation of every bit whose direction
// bit is 1, from bit 7 down to bit 0 (bits 7 and 6 reach the sound and the screen, not here).
void WritePortB(uint8_t value, uint8_t ddr) {
  using Setter = void (*)(uint8_t);
  const Setter setters[8] = {RtcSetDataLine,    RtcSetClockLine, RtcSetEnableLine, MouseSetButtonLine,
                             MouseSetX2Line,    MouseSetY2Line,  nullptr,          nullptr};
  for (int bit = 7; bit >= 0; --bit)
    if ((ddr >> bit & 1) && setters[bit]) setters[bit](value >> bit & 1);
}

// One read of port B: the input operation of every bit whose direction bit is 0, bit 7 first.
uint8_t ReadPortB(uint8_t ddr) {
  using Getter = uint8_t (*)();
  const Getter getters[8] = {RtcGetDataLine, RtcGetClockLine, RtcGetEnableLine, MouseGetButtonLine,
                             MouseGetX2Line, MouseGetY2Line,  nullptr,          nullptr};
  uint8_t value = 0;
  for (int bit = 7; bit >= 0; --bit)
    if (!(ddr >> bit & 1) && getters[bit]) value |= static_cast<uint8_t>(getters[bit]() << bit);
  return value;
}

// The clock's serial protocol as the ROM drives it: each bit is put on the data line with the
// clock low and taken when the clock goes high; a read bit is fetched with the clock high.
void SendBits(uint8_t byte, int bits = 8) {
  for (int bit = 7; bit > 7 - bits; --bit) {
    const uint8_t data = byte >> bit & 1;
    WritePortB(data, kDataOut);
    WritePortB(kClock | data, kDataOut);
  }
}

uint8_t ReceiveByte() {
  uint8_t byte = 0;
  for (int bit = 0; bit < 8; ++bit) {
    WritePortB(0, kDataIn);
    WritePortB(kClock, kDataIn);
    byte = static_cast<uint8_t>(byte << 1 | (ReadPortB(kDataIn) & 1));
  }
  return byte;
}

void Enable() { WritePortB(0, kDataOut); }
void Disable() { WritePortB(kDisabled, kDataOut); }

uint8_t ReadCommand(uint8_t command) {
  Enable();
  SendBits(command);
  const uint8_t byte = ReceiveByte();
  Disable();
  return byte;
}

void WriteCommand(uint8_t command, uint8_t data) {
  Enable();
  SendBits(command);
  SendBits(data);
  Disable();
}

constexpr uint32_t kStartSeconds = 0xB1C2D3E4;
uint32_t FixedClock() { return kStartSeconds; }

// The chip's default parameter RAM in file order (bytes 0x10 to 0x1F, then 0x08 to 0x0B).
const std::vector<uint8_t> kDefaultPram = {0xA8, 0, 0, 0x22, 0xCC, 0x0A, 0xCC, 0x0A, 0, 0,
                                           0,    0, 0, 0x02, 0x63, 0,    0x03, 0x53, 0x04, 0x4C};

std::vector<uint8_t> PramBytes() { return std::vector<uint8_t>(Pram, Pram + kPramSize); }

std::string FileText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Everything in a folder and below it: links as their targets, files as their contents.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status))
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (fs::is_directory(status))
      files[name] = "<folder>";
    else if (fs::is_regular_file(status))
      files[name] = ReadFile(entry.path());
    else
      files[name] = "<special>";
  }
  return files;
}

// A started clock with a fixed host time, its parameter-RAM file in a folder of its own.
class RtcTest : public ::testing::Test {
 protected:
  RtcTest() {
    RtcHostClock = FixedClock;
    PramFileName = dir_.File("Kelb.PRA");
    PramSaveFailureReported = false;
    EXPECT_EQ(RtcInit(), 0);
  }
  ~RtcTest() override {
    RtcHostClock = RtcLocalTimeSince1904;
    PramFileName = "Kelb.PRA";
    PramSaveFailureReported = false;
  }

  TempDir dir_;
};

struct ReadCase {
  uint8_t command;
  uint8_t value;
};

TEST_F(RtcTest, ReadCommandsGiveTheirRegisters) {
  const ReadCase cases[] = {
      {0x81, 0xE4}, {0x80, 0xE4}, {0x83, 0xE4},  // seconds copy 1, bits 0 and 1 ignored
      {0x85, 0xD3}, {0x89, 0xC2}, {0x8D, 0xB1},  // its other bytes
      {0x91, 0xE4}, {0x9D, 0xB1},                // seconds copy 2
      {0xA1, 0x03}, {0xA5, 0x53}, {0xA9, 0x04}, {0xAD, 0x4C},  // parameter RAM 0x08 to 0x0B
      {0xB1, 0x00}, {0xB5, 0x00},                // test and write-protect registers
      {0xB9, 0x00}, {0xBD, 0x00},                // no register
      {0xC1, 0xA8}, {0xC5, 0x00}, {0xCD, 0x22}, {0xD1, 0xCC}, {0xD5, 0x0A},
      {0xD9, 0xCC}, {0xDD, 0x0A}, {0xF5, 0x02}, {0xF9, 0x63}, {0xFD, 0x00},  // 0x10 to 0x1F
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "command 0x" << std::hex << int(c.command));
    EXPECT_EQ(ReadCommand(c.command), c.value);
  }
  EXPECT_EQ(PramBytes(), kDefaultPram);
}

struct WriteCase {
  uint8_t command;
  uint8_t data;
  int copy;      // the seconds copy changed, or -1
  int byte;      // its byte, or the index into Pram, or -1 for no change at all
  uint8_t read;  // the read command that gives the byte back
};

TEST_F(RtcTest, WriteCommandsChangeOnlyTheirRegister) {
  const WriteCase cases[] = {
      {0x01, 0x12, 0, 0, 0x81}, {0x0D, 0x34, 0, 3, 0x8D}, {0x11, 0x56, 1, 0, 0x91},
      {0x15, 0x78, 1, 1, 0x95}, {0x21, 0x9A, -1, 16, 0xA1}, {0x2D, 0xBC, -1, 19, 0xAD},
      {0x41, 0xDE, -1, 0, 0xC1}, {0x7D, 0xF0, -1, 15, 0xFD},
      {0x31, 0x55, -1, -1, 0xB1}, {0x39, 0x55, -1, -1, 0xB9}, {0x3D, 0x55, -1, -1, 0xBD},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "command 0x" << std::hex << int(c.command));
    uint8_t seconds[2][4];
    std::memcpy(seconds, RtcSeconds, sizeof seconds);
    std::vector<uint8_t> pram = PramBytes();
    if (c.copy >= 0)
      seconds[c.copy][c.byte] = c.data;
    else if (c.byte >= 0)
      pram[c.byte] = c.data;

    WriteCommand(c.command, c.data);
    EXPECT_EQ(std::memcmp(seconds, RtcSeconds, sizeof seconds), 0);
    EXPECT_EQ(PramBytes(), pram);
    EXPECT_EQ(ReadCommand(c.read), c.byte >= 0 ? c.data : 0);
    EXPECT_FALSE(dir_.Exists("Kelb.PRA"));
  }
}

TEST_F(RtcTest, TheWriteProtectRegisterSavesTheParameterRam) {
  WriteCommand(0x41, 0x5A);  // parameter RAM 0x10
  EXPECT_FALSE(dir_.Exists("Kelb.PRA"));
  const std::vector<uint8_t> pram = PramBytes();
  WriteCommand(0x35, 0xD5);
  EXPECT_EQ(dir_.Read("Kelb.PRA"), FileText(pram));
  EXPECT_EQ(PramBytes(), pram);
  EXPECT_EQ(ReadCommand(0xB5), 0);
  EXPECT_EQ(ReadCommand(0xC1), 0x5A);
}

TEST_F(RtcTest, TheLinesMoveBitsOnlyWhileEnabledWithTheClockHigh) {
  // Disabled, or with the clock low, nothing is shifted in and reads give 0.
  for (const uint8_t lines : {uint8_t(kDisabled | kClock), uint8_t(kDisabled), uint8_t(0)}) {
    for (int i = 0; i < 8; ++i) WritePortB(lines | 1, kDataOut);
    EXPECT_EQ(RtcBitCount, 0);
    EXPECT_EQ(RtcShift, 0);
    EXPECT_EQ(ReadPortB(kDataIn) & 1, 0);
    EXPECT_EQ(RtcBitCount, 0);
  }
  // One port write stores the enable and the clock before it hands over the data bit, so a
  // single write per bit carries a whole command; each further write shifts the bit again.
  Disable();
  for (int bit = 7; bit >= 0; --bit) WritePortB(kClock | (0xC1 >> bit & 1), kDataOut);
  uint8_t byte = 0;
  for (int bit = 0; bit < 8; ++bit) byte = static_cast<uint8_t>(byte << 1 | (ReadPortB(kDataIn) & 1));
  EXPECT_EQ(byte, 0xA8);
  // Bits read beyond the eighth are 0.
  EXPECT_EQ(ReadPortB(kDataIn) & 1, 0);
  Disable();
  // The enable and clock lines read 0 whatever was written.
  WritePortB(kDisabled | kClock, kDataOut);
  EXPECT_EQ(ReadPortB(0x80) & 0x06, 0);
}

// A transfer cut short or a lost bit would put every later transfer out of step; disabling the
// chip ends the transfer, so the next one starts afresh.
TEST_F(RtcTest, DisablingTheChipEndsATransferInProgress) {
  struct Interruption {
    const char* name;
    void (*run)();
  };
  const Interruption interruptions[] = {
      {"seven bits of a command", [] { SendBits(0x81, 7); }},
      {"a write command without its data", [] { SendBits(0x01); }},
      {"a write command with seven bits of data", [] { SendBits(0x01); SendBits(0xFF, 7); }},
      {"a read command with three of its bits taken", [] {
         SendBits(0xC1);
         for (int i = 0; i < 3; ++i) ReadPortB(kDataIn);
       }},
      {"a read with bits taken beyond the eighth", [] {
         SendBits(0xC1);
         for (int i = 0; i < 11; ++i) ReadPortB(kDataIn);
       }},
  };
  for (const Interruption& interruption : interruptions) {
    SCOPED_TRACE(interruption.name);
    Enable();
    interruption.run();
    Disable();
    EXPECT_EQ(ReadCommand(0x81), 0xE4);
    EXPECT_EQ(ReadCommand(0xC1), 0xA8);
    WriteCommand(0x05, 0x77);
    EXPECT_EQ(ReadCommand(0x85), 0x77);
    WriteCommand(0x05, 0xD3);
  }
  // The interrupted write changed nothing.
  EXPECT_EQ(PramBytes(), kDefaultPram);
  EXPECT_EQ(RtcSeconds[0][0], 0xE4);
}

TEST_F(RtcTest, SecondsAdvanceTogetherAndSurviveAReset) {
  RtcTickSecond();
  EXPECT_EQ(ReadCommand(0x81), 0xE5);
  EXPECT_EQ(ReadCommand(0x91), 0xE5);
  // The copies are independent registers; each advances from its own value and wraps.
  for (uint8_t command : {0x01, 0x05, 0x09, 0x0D}) WriteCommand(command, 0xFF);
  RtcTickSecond();
  RtcReset();
  const uint8_t copy1[4] = {0, 0, 0, 0};
  const uint8_t copy2[4] = {0xE6, 0xD3, 0xC2, 0xB1};
  EXPECT_EQ(std::memcmp(RtcSeconds[0], copy1, 4), 0);
  EXPECT_EQ(std::memcmp(RtcSeconds[1], copy2, 4), 0);
  EXPECT_EQ(PramBytes(), kDefaultPram);
}

// The host's local time as seconds since 1904: the offset from UTC follows the time zone.
TEST(RtcClockTest, StartsFromTheHostsLocalTime) {
  const char* saved = std::getenv("TZ");
  const std::string saved_tz = saved ? saved : "";
  struct Zone {
    const char* tz;
    int64_t offset;
  };
  for (const Zone& zone : {Zone{"UTC0", 0}, Zone{"EST5", -5 * 3600}, Zone{"JST-9", 9 * 3600}}) {
    SCOPED_TRACE(zone.tz);
    setenv("TZ", zone.tz, 1);
    tzset();
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const int64_t clock = RtcLocalTimeSince1904();
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    const int64_t utc = clock - 2082844800 - zone.offset;
    EXPECT_GE(utc, before);
    EXPECT_LE(utc, after);
  }
  if (saved)
    setenv("TZ", saved_tz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// -- The parameter-RAM file at start --------------------------------------------------------

std::vector<uint8_t> Sequence(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(0x31 + 7 * i);
  return bytes;
}

struct LoadCase {
  const char* name;
  void (*prepare)(const TempDir& dir);  // makes what "Kelb.PRA" is
  int result;
  bool loaded;  // the parameter RAM holds the file's first 20 bytes; otherwise the defaults
  std::string out;
  std::string err;  // "%s" stands for the file's path
};

std::vector<LoadCase> LoadCases() {
  const std::string short_file = "The Kelb.PRAM is not 20 Bytes large.\n";
  const std::string loaded = "Kelb: Kelb.PRAM loaded successfully.\n";
  return {
      {"Missing", [](const TempDir&) {}, 0, false, "", ""},
      {"Empty", [](const TempDir& d) { d.Write("Kelb.PRA", ""); }, 1, false, "", short_file},
      {"NineteenBytes", [](const TempDir& d) { d.Write("Kelb.PRA", FileText(Sequence(19))); }, 1, false, "",
       short_file},
      {"TwentyBytes", [](const TempDir& d) { d.Write("Kelb.PRA", FileText(Sequence(20))); }, 0, true, loaded, ""},
      {"TwentyOneBytes", [](const TempDir& d) { d.Write("Kelb.PRA", FileText(Sequence(21))); }, 0, true, loaded,
       ""},
      {"TwentyFiveBytes", [](const TempDir& d) { d.Write("Kelb.PRA", FileText(Sequence(25))); }, 0, true, loaded,
       ""},
      {"Folder", [](const TempDir& d) { fs::create_directory(d.File("Kelb.PRA")); }, 1, false, "",
       "Kelb: The %s could not be read (Is a directory).\n"},
      {"LinkThroughAFile", [](const TempDir& d) {
         d.Write("file", "x");
         fs::create_symlink("file/Kelb.PRA", d.File("Kelb.PRA"));
       }, 1, false, "", "Kelb: The %s could not be read (Not a directory).\n"},
      {"LinkToItself", [](const TempDir& d) { fs::create_symlink("Kelb.PRA", d.File("Kelb.PRA")); }, 1, false, "",
       "Kelb: The %s could not be read (Too many levels of symbolic links).\n"},
      // A pipe would keep the start waiting for a writer.
      {"Pipe", [](const TempDir& d) { ASSERT_EQ(mkfifo(d.File("Kelb.PRA").c_str(), 0600), 0); }, 1, false, "",
       "Kelb: The %s could not be read (not a regular file).\n"},
      // A dangling link names no file: the defaults stand, as for a missing file.
      {"DanglingLink", [](const TempDir& d) { fs::create_symlink("gone", d.File("Kelb.PRA")); }, 0, false, "",
       ""},
      {"LinkToAFile", [](const TempDir& d) {
         d.Write("real.pra", FileText(Sequence(20)));
         fs::create_symlink("real.pra", d.File("Kelb.PRA"));
       }, 0, true, loaded, ""},
  };
}

std::string WithPath(std::string text, const std::string& path) {
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, path);
  return text;
}

TEST(PramLoadTest, FilesAtStart) {
  for (const LoadCase& c : LoadCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.prepare(dir);
    const auto before = FolderContents(dir.path());
    RtcHostClock = FixedClock;
    PramFileName = dir.File("Kelb.PRA");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = RtcInit();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    RtcHostClock = RtcLocalTimeSince1904;
    PramFileName = "Kelb.PRA";

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(err, WithPath(c.err, dir.File("Kelb.PRA")));
    const std::vector<uint8_t> twenty = Sequence(20);
    EXPECT_EQ(PramBytes(), c.loaded ? twenty : kDefaultPram);
    EXPECT_EQ(FolderContents(dir.path()), before);
  }
}

// Root reads a file whatever its permissions say; anyone else is refused.
TEST(PramLoadTest, FileWithoutReadPermission) {
  TempDir dir;
  dir.Write("Kelb.PRA", FileText(Sequence(20)));
  ASSERT_EQ(chmod(dir.File("Kelb.PRA").c_str(), 0200), 0);
  PramFileName = dir.File("Kelb.PRA");
  dir.AllowEveryone();
  testing::internal::CaptureStderr();
  int result;
  {
    AsOrdinaryUser user;
    result = RtcInit();
  }
  const std::string err = testing::internal::GetCapturedStderr();
  PramFileName = "Kelb.PRA";
  EXPECT_EQ(result, 1);
  EXPECT_EQ(err, "Kelb: The " + dir.File("Kelb.PRA") + " could not be read (Permission denied).\n");
  EXPECT_EQ(PramBytes(), kDefaultPram);
  chmod(dir.File("Kelb.PRA").c_str(), 0600);
  EXPECT_EQ(dir.Read("Kelb.PRA"), FileText(Sequence(20)));
}

// -- The parameter-RAM file when the guest saves --------------------------------------------

std::string SaveFailure(const std::string& path, const std::string& reason) {
  return "Kelb: The " + path + " could not be written (" + reason +
         "); the parameter RAM changes last only until Kelb ends.\n";
}

TEST_F(RtcTest, ASaveReplacesTheFileAndLeavesNothingBeside) {
  dir_.Write("Kelb.PRA", FileText(Sequence(20)));
  ASSERT_EQ(chmod(dir_.File("Kelb.PRA").c_str(), 0640), 0);
  WriteCommand(0x41, 0x99);
  testing::internal::CaptureStderr();
  WriteCommand(0x35, 0x00);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(FolderContents(dir_.path()), (std::map<std::string, std::string>{{"Kelb.PRA", FileText(PramBytes())}}));
  struct stat info {};
  ASSERT_EQ(stat(dir_.File("Kelb.PRA").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(RtcTest, ASaveThroughALinkReplacesTheFileItNames) {
  fs::create_directory(dir_.File("settings"));
  dir_.Write("settings/mac.pra", FileText(Sequence(20)));
  fs::create_symlink("settings/mac.pra", dir_.File("Kelb.PRA"));
  WriteCommand(0x35, 0x00);
  EXPECT_TRUE(fs::is_symlink(dir_.File("Kelb.PRA")));
  EXPECT_EQ(dir_.Read("settings/mac.pra"), FileText(kDefaultPram));
  EXPECT_EQ(FolderContents(dir_.File("settings")),
            (std::map<std::string, std::string>{{"mac.pra", FileText(kDefaultPram)}}));
}

struct SaveFailureCase {
  const char* name;
  const char* file;                     // the parameter-RAM file, within the test's folder
  void (*prepare)(const TempDir& dir);  // what stands in the way
  const char* reason;
  bool needs_permissions;  // tried as an ordinary user: root may write where the permissions do not let others
};

TEST(PramSaveTest, AFileThatCannotBeWrittenIsReportedOnceAndKept) {
  const SaveFailureCase cases[] = {
      {"FolderIsAFile", "file/Kelb.PRA", [](const TempDir& d) { d.Write("file", "contents"); }, "Not a directory",
       false},
      {"FileIsAFolder", "Kelb.PRA", [](const TempDir& d) {
         fs::create_directory(d.File("Kelb.PRA"));
         d.Write("Kelb.PRA/inside", "contents");
       }, "Is a directory", false},
      {"MissingFolder", "gone/Kelb.PRA", [](const TempDir&) {}, "No such file or directory", false},
      {"ReadOnlyFile", "Kelb.PRA", [](const TempDir& d) {
         d.Write("Kelb.PRA", FileText(Sequence(20)));
         chmod(d.File("Kelb.PRA").c_str(), 0444);
       }, "it is read-only", false},
      {"ReadOnlyFileAsAUser", "Kelb.PRA", [](const TempDir& d) {
         d.Write("Kelb.PRA", FileText(Sequence(20)));
         chmod(d.File("Kelb.PRA").c_str(), 0444);
       }, "it is read-only", true},
      // With a file to rewrite in place the save would succeed.
      {"ReadOnlyFolder", "ro/Kelb.PRA", [](const TempDir& d) {
         fs::create_directory(d.File("ro"));
         chmod(d.File("ro").c_str(), 0555);
       }, "Permission denied", true},
  };
  for (const SaveFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.prepare(dir);
    dir.AllowEveryone();
    const auto before = FolderContents(dir.path());
    PramFileName = dir.File(c.file);
    PramSaveFailureReported = false;
    testing::internal::CaptureStderr();
    {
      std::optional<AsOrdinaryUser> user;
      if (c.needs_permissions) user.emplace();
      PramSave();
      PramSave();  // said once only
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, SaveFailure(dir.File(c.file), c.reason));
    EXPECT_EQ(FolderContents(dir.path()), before);
    if (fs::exists(dir.File("ro"))) chmod(dir.File("ro").c_str(), 0755);  // so that it can be removed
    PramFileName = "Kelb.PRA";
    PramSaveFailureReported = false;
  }
}

// After a failure the next save that can write the file does so.
TEST_F(RtcTest, ASaveAfterAFailureWritesTheFile) {
  fs::create_directory(dir_.File("Kelb.PRA"));
  testing::internal::CaptureStderr();
  WriteCommand(0x35, 0x00);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), SaveFailure(dir_.File("Kelb.PRA"), "Is a directory"));
  fs::remove(dir_.File("Kelb.PRA"));
  testing::internal::CaptureStderr();
  WriteCommand(0x35, 0x00);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(dir_.Read("Kelb.PRA"), FileText(kDefaultPram));
}

}  // namespace
