// The parameter-RAM file as the user meets it: the whole program started in a folder holding a
// ROM and whatever "Kelb.PRA" is, with its messages, its refusal to start and the file as it was;
// and the file that a guest's save leaves from one run to the next, whatever stands in its way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

namespace fs = std::filesystem;

// A 128 KB image that the ROM loader recognises, whose first instruction is ILLEGAL: a started
// machine ends at once, with the fatal end's status 1.
std::string IllegalRom() {
  std::string rom(0x20000, '\0');
  const unsigned char start[10] = {0x4D, 0x1F, 0x81, 0x72, 0x00, 0x40, 0x00, 0x08, 0x4A, 0xFC};
  for (size_t i = 0; i < sizeof start; ++i) rom[i] = static_cast<char>(start[i]);
  return rom;
}

std::string Bytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(0xF1 - 3 * i);
  return bytes;
}

const char kEngaged[] = "Kelb: ExceptionHandler() - engaged.\n";
const char kRomLoaded[] =
    "Kelb: Loading Kelb.ROM...\n"
    "Kelb: Kelb.ROM loaded successfully, Mac Plus ROM v 3, 'Loud Harmonicas'.\n";
const char kLoaded[] = "Kelb: Kelb.PRAM loaded successfully.\n";
const char kRefused[] =
    "Kelb: Sorry, errors encountered - cannot continue.\n"
    "Kelb: quit ok.\nKelb: Kelb.cfg saved.\n";

struct StartCase {
  const char* name;
  void (*prepare)(const TempDir& dir);
  bool started;         // the machine ran (and met its ILLEGAL); otherwise the start was refused
  std::string out;      // standard output
  std::string message;  // what the clock printed on the error stream
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

std::vector<StartCase> StartCases() {
  return {
      {"NoFile", [](const TempDir&) {}, true, "", ""},
      {"Empty", [](const TempDir& d) { d.Write("Kelb.PRA", ""); }, false, "",
       "The Kelb.PRAM is not 20 Bytes large.\n"},
      {"NineteenBytes", [](const TempDir& d) { d.Write("Kelb.PRA", Bytes(19)); }, false, "",
       "The Kelb.PRAM is not 20 Bytes large.\n"},
      {"TwentyBytes", [](const TempDir& d) { d.Write("Kelb.PRA", Bytes(20)); }, true, kLoaded, ""},
      {"TwentyOneBytes", [](const TempDir& d) { d.Write("Kelb.PRA", Bytes(21)); }, true, kLoaded, ""},
      {"Folder", [](const TempDir& d) { fs::create_directory(d.File("Kelb.PRA")); }, false, "",
       "Kelb: The Kelb.PRA could not be read (Is a directory).\n"},
      // Root reads any file whatever its permissions say; a link through a file fails for all.
      {"LinkThroughAFile", [](const TempDir& d) {
         d.Write("notes", "x");
         fs::create_symlink("notes/Kelb.PRA", d.File("Kelb.PRA"));
       }, false, "", "Kelb: The Kelb.PRA could not be read (Not a directory).\n"},
      {"NoReadPermission", [](const TempDir& d) {
         d.Write("Kelb.PRA", Bytes(20));
         chmod(d.File("Kelb.PRA").c_str(), 0200);
       }, geteuid() == 0, geteuid() == 0 ? kLoaded : "",
       geteuid() == 0 ? "" : "Kelb: The Kelb.PRA could not be read (Permission denied).\n"},
  };
}

std::map<std::string, std::string> Snapshot(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name == "Kelb.cfg") continue;  // written at every end
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status))
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (fs::is_directory(status))
      files[name] = "<folder>";
    else {
      chmod(entry.path().c_str(), 0600);
      files[name] = dir.Read(name);
    }
  }
  return files;
}

class PramStartTest : public testing::TestWithParam<StartCase> {};

TEST_P(PramStartTest, TheFileAtStart) {
  const StartCase& c = GetParam();
  TempDir dir;
  dir.Write("Kelb.ROM", IllegalRom());
  c.prepare(dir);
  const ProcessResult result = RunProcess(KELB_PROGRAM, {}, dir.path());
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.out, c.out);
  const std::string head = std::string(kEngaged) + kRomLoaded + c.message;
  EXPECT_TRUE(result.err.starts_with(head)) << result.err;
  if (c.started) {
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Kelb: Illegal instruction: 4afc at 00400008\n"), std::string::npos) << result.err;
  } else {
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, head + kRefused);
  }
  // The file is as it was, and nothing was written beside it.
  TempDir expected;
  expected.Write("Kelb.ROM", IllegalRom());
  c.prepare(expected);
  EXPECT_EQ(Snapshot(dir), Snapshot(expected));
}

INSTANTIATE_TEST_SUITE_P(Files, PramStartTest, testing::ValuesIn(StartCases()),
                         [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// ---- The file when the guest saves it ----------------------------------------------------

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Golden() { return ReadFile(KELB_SOURCE_DIR "/tests/golden/default.cfg"); }

// The chip's default parameter RAM in file order (bytes 10h to 1Fh, then 08h to 0Bh).
const std::string kDefaultPram("\xA8\0\0\x22\xCC\x0A\xCC\x0A\0\0\0\0\0\x02\x63\0\x03\x53\x04\x4C", 20);

// The parameter RAM after a run of pram_rom, which raises byte 13h by one.
std::string AfterARun(std::string pram) {
  pram[3] = static_cast<char>(pram[3] + 1);
  return pram;
}

struct SaveCase {
  const char* name;
  void (*prepare)(const TempDir& dir);  // besides Kelb.ROM and a writable Kelb.cfg
  bool as_ordinary_user;
  const char* saved;    // the file the save writes, null for none
  std::string message;  // what the clock says on each run
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

void Pram(const TempDir& dir, const std::string& name, mode_t mode) {
  dir.Write(name, Bytes(20));
  chmod(dir.File(name).c_str(), mode);
}

std::vector<SaveCase> SaveCases() {
  const std::string read_only =
      "Kelb: The Kelb.PRA could not be written (it is read-only); the parameter RAM changes last only until Kelb "
      "ends.\n";
  return {
      {"NoFile", [](const TempDir&) {}, false, "Kelb.PRA", ""},
      // No file can be made beside it: both files are rewritten in place.
      {"AReadOnlyFolder", [](const TempDir& d) {
         Pram(d, "Kelb.PRA", 0666);
         chmod(d.path().c_str(), 0555);
       }, true, "Kelb.PRA", ""},
      {"ADanglingLink", [](const TempDir& d) {
         fs::create_directory(d.File("saved"));
         fs::create_symlink("saved/mac.pra", d.File("Kelb.PRA"));
       }, false, "saved/mac.pra", ""},
      {"AReadOnlyFileAsRoot", [](const TempDir& d) { Pram(d, "Kelb.PRA", 0444); }, false, nullptr, read_only},
      {"AReadOnlyFileAsAUser", [](const TempDir& d) { Pram(d, "Kelb.PRA", 0444); }, true, nullptr, read_only},
      {"ALinkToAReadOnlyFile", [](const TempDir& d) {
         Pram(d, "mac.pra", 0444);
         fs::create_symlink("mac.pra", d.File("Kelb.PRA"));
       }, false, nullptr, read_only},
  };
}

// The illegal instruction's address masked, since it is the ROM's to choose.
std::string WithoutAddress(std::string err) {
  const std::string illegal = "Kelb: Illegal instruction: 4afc at ";
  const size_t at = err.find(illegal);
  if (at != std::string::npos) err.replace(at + illegal.size(), 8, "........");
  return err;
}

class PramSaveProgramTest : public testing::TestWithParam<SaveCase> {};

// Two runs: each finds what the one before left and raises it by one.
TEST_P(PramSaveProgramTest, TheFileLastsFromOneRunToTheNext) {
  const SaveCase& c = GetParam();
  TempDir dir;
  dir.AllowEveryone();
  dir.Write("Kelb.ROM", ReadFile(KELB_FIXTURE_DIR "/pram_rom.bin"));
  dir.Write("Kelb.cfg", "RAMSize = 2\n");
  chmod(dir.File("Kelb.cfg").c_str(), 0666);
  c.prepare(dir);
  const std::string config_written = [] {
    std::string text = Golden();
    text.replace(text.find("RAMSize = 1\n"), 12, "RAMSize = 2\n");
    return text;
  }();
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    std::map<std::string, std::string> expected = FolderState(dir.path());
    const bool loaded = fs::exists(dir.File("Kelb.PRA"));
    if (c.saved) {
      const auto old = expected.find(c.saved);
      const std::string pram = loaded ? dir.Read("Kelb.PRA") : kDefaultPram;
      const std::string mode = old != expected.end() ? old->second.substr(0, 5) : NewFilePermissions();
      expected[c.saved] = mode + AfterARun(pram);
    }
    expected["Kelb.cfg"] = "0666 " + config_written;
    ProcessResult result;
    {
      std::optional<AsOrdinaryUser> user;
      if (c.as_ordinary_user) user.emplace();
      result = RunProcess(KELB_PROGRAM, {}, dir.path());
    }
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 1);  // the ROM ends on an illegal instruction
    EXPECT_EQ(result.out, loaded ? kLoaded : "");
    // The clock's message, if any, and nothing else about the files.
    const std::string err = WithoutAddress(result.err);
    const std::string head = std::string(kEngaged) + kRomLoaded;
    const std::string tail = c.message + "Kelb: Illegal instruction: 4afc at ........\n" +
                             "Kelb: Fatal Exception: The emulated m68k has encountered an illegal instruction.Kelb "
                             "cannot continue and will be terminated.\n";
    EXPECT_TRUE(err.starts_with(head) && err.ends_with(tail)) << err;
    const std::string before_tail = err.substr(0, err.size() - std::min(err.size(), tail.size()));
    EXPECT_EQ(before_tail.find("could not"), std::string::npos) << err;
    EXPECT_EQ(FolderState(dir.path()), expected);
  }
  chmod(dir.path().c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(Files, PramSaveProgramTest, testing::ValuesIn(SaveCases()),
                         [](const testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

}  // namespace
