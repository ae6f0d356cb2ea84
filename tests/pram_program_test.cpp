// The parameter-RAM file as the user meets it: the whole program started in a folder holding a
// ROM and whatever "Kelb.PRA" is, with its messages, its refusal to start and the file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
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

}  // namespace
