// Guest RAM with its fall-back to smaller sizes on a host short of memory, and the ROM image:
// which file is loaded, how it is identified, and what a reset reloads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "memory/ram_rom.h"
#include "process_runner.h"
#include "base/configuration.h"

namespace {

// ---- RAM -------------------------------------------------------------------------------

// A host with a fixed amount of memory for the guest's RAM; it logs every size asked for.
uint32_t g_available;
// Sizes in the order they were requested. RamInit's steps down are checked against this list, so
// it has to be emptied before each call under test.
std::vector<size_t> g_asked;

// Refuses a size above g_available and grants one at or below it. Granted blocks are not
// subtracted from the budget. With 0x300000 available, 0x400000 gets null and 0x200000 gets a
// block. The block comes from calloc, so the fixture may release it with std::free.
void* ShortHostAllocator(size_t size) {
  g_asked.push_back(size);
  return size <= g_available ? std::calloc(1, size) : nullptr;
}

// Swaps the global RAM block, its size and the allocator for test values and puts them back
// afterwards, so tests that run later find the RAM they had.
class RamInitTest : public ::testing::Test {
 protected:
  RamInitTest()
      : saved_base_(RamBase), saved_size_(RamSize), saved_allocator_(RamAllocator) {
    // RamInit keeps a block that is already there, so the pointer has to be null for it to ask the
    // allocator at all.
    RamBase = nullptr;
    RamSize = 0;
    RamAllocator = ShortHostAllocator;
    g_asked.clear();
  }
  ~RamInitTest() override {
    // Frees the test's block while RamBase still points at it. After the next line the pointer is
    // the saved one, which this fixture must not free. A null pointer left by a failed allocation
    // is harmless to free.
    std::free(RamBase);
    RamBase = saved_base_;
    RamSize = saved_size_;
    RamAllocator = saved_allocator_;
  }

  uint8_t* saved_base_;
  uint32_t saved_size_;
  RamAllocatorFn saved_allocator_;
};

// Each message names the size refused and the size tried next, so a run of failures prints them in
// a chain. kNo1 has no next size and goes with result 1.
constexpr const char* kNo4 =
    "Kelb: Sorry, there is not enough memory available to allocate 4Mb of RAM for the emulated Mac. 2Mb of RAM "
    "will be allocated instead.\n";
constexpr const char* kNo2 =
    "Kelb: Sorry, there is not enough memory available to allocate 2Mb of RAM for the emulated Mac. 1Mb of RAM "
    "will be allocated instead.\n";
constexpr const char* kNo1 = "Kelb: Sorry, there is not enough memory available to allocate 1Mb of RAM for the emulated Mac.\n";

// One call of RamInit: the configured megabytes and the host's budget go in; the messages, the
// result, the RAM size and the sizes requested come out.
struct RamCase {
  uint8_t configured;
  uint32_t available;
  std::string messages;
  int result;
  uint32_t ram_size;  // 0: nothing allocated
  std::vector<size_t> asked;
};

// The budgets sit on the edges of the comparison. With 4 configured and 0x1FFFFF available, 4 MB
// is refused, 2 MB is refused for want of one byte, and 1 MB is granted, which gives kNo4 and kNo2
// with result 0. The last row expects result 1 with no message and no request.
const std::vector<RamCase>& RamCases() {
  static const std::vector<RamCase> cases = {
      {4, 0x400000, "", 0, 0x400000, {0x400000}},
      {4, 0x300000, kNo4, 0, 0x200000, {0x400000, 0x200000}},
      {4, 0x1FFFFF, std::string(kNo4) + kNo2, 0, 0x100000, {0x400000, 0x200000, 0x100000}},
      {4, 0, std::string(kNo4) + kNo2 + kNo1, 1, 0, {0x400000, 0x200000, 0x100000}},
      {2, 0x1000000, "", 0, 0x200000, {0x200000}},
      {2, 0x180000, kNo2, 0, 0x100000, {0x200000, 0x100000}},
      {1, 0x100000, "", 0, 0x100000, {0x100000}},
      {1, 0xFFFFF, kNo1, 1, 0, {0x100000}},
      {3, 0x1000000, "", 1, 0, {}},  // a size the configuration reader never stores
  };
  return cases;
}

TEST_F(RamInitTest, FallsBackToSmallerSizes) {
  for (const RamCase& c : RamCases()) {
    SCOPED_TRACE(testing::Message() << "RAMSize " << int{c.configured} << " available 0x" << std::hex << c.available);
    // Releases the block of the previous row and clears the globals. Otherwise RamInit would keep
    // that block, ask for nothing, and the row would be judged on the earlier result.
    std::free(RamBase);
    RamBase = nullptr;
    RamSize = 0;
    g_asked.clear();
    g_available = c.available;

    testing::internal::CaptureStderr();
    const int result = RamInit(c.configured);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.messages);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(g_asked, c.asked);
    // A row that allocates nothing is checked by its null pointer alone; RamSize is not examined
    // there.
    if (c.ram_size) {
      ASSERT_NE(RamBase, nullptr);
      EXPECT_EQ(RamSize, c.ram_size);
    } else {
      EXPECT_EQ(RamBase, nullptr);
    }
  }
}

// The budget of 0x1000000 would cover the 4 MB asked for in the second call, so a size that stays
// at 1 MB shows that the existing block was kept, not that memory ran short.
TEST_F(RamInitTest, AllocatesOnlyOnce) {
  g_available = 0x1000000;
  ASSERT_EQ(RamInit(1), 0);
  uint8_t* first = RamBase;
  // A marker byte that would be lost if the second RamInit or the reset cleared or replaced the
  // block.
  first[5] = 0x42;
  EXPECT_EQ(RamInit(4), 0);
  EXPECT_EQ(RamBase, first);
  EXPECT_EQ(RamSize, 0x100000u);
  EXPECT_EQ(first[5], 0x42);
  EXPECT_EQ(g_asked, std::vector<size_t>{0x100000});
  RamReset();
  EXPECT_EQ(first[5], 0x42) << "RAM survives a reset";
}

// ---- ROM -------------------------------------------------------------------------------

constexpr const char* kLoading = "Kelb: Loading Kelb.ROM...\n";
constexpr const char* kNot128 = "Kelb: Sorry, the Kelb.ROM is not 128 KB.\n";
constexpr const char* kMissing = "Kelb: The Kelb.ROM could not be found.\n";
constexpr const char* kV1 = "Kelb: Kelb.ROM loaded successfully, Mac Plus ROM v 1, 'Lonely Hearts'.\n";
constexpr const char* kV2 = "Kelb: Kelb.ROM loaded successfully, Mac Plus ROM v 2, 'Lonely Heifers'.\n";
constexpr const char* kV3 = "Kelb: Kelb.ROM loaded successfully, Mac Plus ROM v 3, 'Loud Harmonicas'.\n";
constexpr const char* kUnsupported = "Kelb: Kelb.ROM loaded successfully, but we don't support this ROM yet.\n";

// The loader tells the versions apart by the first long word of the file, and these are the three
// it accepts. The tests use 0x4D1EEEE0, one less than kV1Sum, as a value that matches none of
// them.
constexpr uint32_t kV1Sum = 0x4D1EEEE1, kV2Sum = 0x4D1EEAE1, kV3Sum = 0x4D1F8172;

// File contents: the first long word, then bytes that differ from file to file.
std::string RomFile(size_t size, uint32_t first_long, uint8_t seed) {
  std::string bytes(size, '\0');
  // The term i * 7 repeats every 256 bytes, so i >> 9 is added to make later blocks differ: with
  // seed 1, byte 0 is 1 and byte 512 is 2 before the first long is written. Different seeds give
  // files that differ throughout this pattern, so the image shows which file it came from.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + seed + (i >> 9));
  // Stores the long word high byte first, so kV1Sum becomes 4D 1E EE E1. The check against size
  // keeps the empty file of the test cases from being written past its end.
  for (size_t i = 0; i < 4 && i < size; ++i) bytes[i] = static_cast<char>(first_long >> (24 - 8 * i));
  return bytes;
}

// Runs with a scratch folder as the current directory; the ROM image, the configuration and the
// floppy flag are put back afterwards.
class RomLoadTest : public ::testing::Test {
 protected:
  RomLoadTest()
      : saved_cwd_(std::filesystem::current_path()), saved_config_(Config), saved_rom_(RomImage, RomImage + kRomSize),
        saved_note_(RomNotFoundNote) {
    std::filesystem::current_path(dir_.path());
    FillPrevious();
    RomNotFoundNote = nullptr;  // the loader's own messages alone
  }
  // This body runs before dir_ is destroyed, so the process has already left the scratch folder by
  // the time the folder object goes away.
  ~RomLoadTest() override {
    std::filesystem::current_path(saved_cwd_);
    Config = saved_config_;
    std::copy(saved_rom_.begin(), saved_rom_.end(), RomImage);
    RomNotFoundNote = saved_note_;
  }

  // What the image holds before a load, so that an unchanged image shows.
  static std::string Previous() { return RomFile(kRomSize, 0x50524556, 0x99); }
  // Has to run before each load whose effect on the image is checked, or the contents of an
  // earlier load could pass for an unchanged image.
  static void FillPrevious() {
    const std::string previous = Previous();
    std::copy(previous.begin(), previous.end(), RomImage);
  }
  // Returns a copy, so a snapshot taken before a reset stays as it was when RomImage is
  // overwritten.
  static std::string Image() { return std::string(reinterpret_cast<const char*>(RomImage), kRomSize); }

  // Sets just the configuration. The choice among the three paths is made by CurrentRomPath when
  // Load or a reset calls it, so this must come first.
  void UsePaths(uint8_t current, const std::string& path1, const std::string& path2, const std::string& path3) {
    Config.CurrentROMPath = current;
    Config.ROMPath1 = path1;
    Config.ROMPath2 = path2;
    Config.ROMPath3 = path3;
  }

  // Loads and returns the messages.
  std::string Load(int* result) {
    testing::internal::CaptureStderr();
    *result = RomLoad(CurrentRomPath());
    return testing::internal::GetCapturedStderr();
  }

  // Declared before dir_, and members are initialised in declaration order, so the working
  // directory is recorded before the scratch folder exists.
  std::filesystem::path saved_cwd_;
  TempDir dir_;
  Configuration saved_config_;
  std::vector<uint8_t> saved_rom_;
  std::string (*saved_note_)(const std::string& path);
};

// A file to create for a case. RomFile writes first_long over the start of the pattern, cut short
// if size is below 4.
struct RomFileSpec {
  std::string name;
  size_t size;
  uint32_t first_long;
};

struct RomCase {
  const char* what;
  uint8_t current;
  std::string path1, path2, path3;
  std::vector<RomFileSpec> files;
  std::string messages;
  // A result of 1 does not mean that the image is unchanged: an unknown first long word gives 1,
  // yet the file's contents stay in memory. That is why loaded is a separate field.
  int result;
  std::string loaded;  // the file whose first 128 KB the image then holds; "" for unchanged
};

// The rows fix the search order: the selected path, then Kelb.ROM in the current directory. The
// other configured paths are not tried, so "path 2 missing" passes over a.rom, although it exists,
// and loads Kelb.ROM. A file that is found but too short ends the load with its own message and
// without kMissing.
const std::vector<RomCase>& RomCases() {
  static const std::vector<RomCase> cases = {
      {"version 1", 1, "a.rom", "", "", {{"a.rom", kRomSize, kV1Sum}}, std::string(kLoading) + kV1, 0, "a.rom"},
      {"version 2", 1, "a.rom", "", "", {{"a.rom", kRomSize, kV2Sum}}, std::string(kLoading) + kV2, 0, "a.rom"},
      {"version 3", 1, "a.rom", "", "", {{"a.rom", kRomSize, kV3Sum}}, std::string(kLoading) + kV3, 0, "a.rom"},
      {"unknown checksum stays in memory", 1, "a.rom", "", "", {{"a.rom", kRomSize, 0x4D1EEEE0}},
       std::string(kLoading) + kUnsupported, 1, "a.rom"},
      {"one byte short", 1, "a.rom", "", "", {{"a.rom", kRomSize - 1, kV3Sum}}, std::string(kLoading) + kNot128, 1, ""},
      {"empty file", 1, "a.rom", "", "", {{"a.rom", 0, 0}}, std::string(kLoading) + kNot128, 1, ""},
      // A longer file gives its first 128 KB: a ROM dumped or padded to a larger size.
      {"one byte long", 1, "a.rom", "", "", {{"a.rom", kRomSize + 1, kV3Sum}}, std::string(kLoading) + kV3, 0, "a.rom"},
      {"twice the size", 1, "a.rom", "", "", {{"a.rom", 2 * kRomSize, kV3Sum}}, std::string(kLoading) + kV3, 0,
       "a.rom"},
      {"twice the size, unknown", 1, "a.rom", "", "", {{"a.rom", 2 * kRomSize, 0x4D1EEEE0}},
       std::string(kLoading) + kUnsupported, 1, "a.rom"},
      // A name that is there but no regular file is named, and the fallback is tried.
      {"path is a folder", 1, "sub", "", "", {{"Kelb.ROM", kRomSize, kV1Sum}},
       "Kelb: sub cannot be read as a ROM image (a directory).\n" + std::string(kLoading) + kV1, 0, "Kelb.ROM"},
      {"path is a device", 2, "", "/dev/zero", "", {{"Kelb.ROM", kRomSize, kV2Sum}},
       "Kelb: /dev/zero cannot be read as a ROM image (not a regular file).\n" + std::string(kLoading) + kV2, 0,
       "Kelb.ROM"},
      {"path is a folder, fallback missing", 1, "sub", "", "", {},
       "Kelb: sub cannot be read as a ROM image (a directory).\n" + std::string(kMissing), 1, ""},
      {"fallback is a folder", 1, "missing.rom", "", "", {{"Kelb.ROM/x", 1, 0}},
       "Kelb: Kelb.ROM cannot be read as a ROM image (a directory).\n", 1, ""},
      {"the default path is a folder, tried once", 1, "Kelb.ROM", "", "", {{"Kelb.ROM/x", 1, 0}},
       "Kelb: Kelb.ROM cannot be read as a ROM image (a directory).\n", 1, ""},
      {"missing everywhere", 1, "a.rom", "", "", {}, kMissing, 1, ""},
      {"configured path before the fallback", 1, "sub/a.rom", "", "",
       {{"sub/a.rom", kRomSize, kV2Sum}, {"Kelb.ROM", kRomSize, kV1Sum}}, std::string(kLoading) + kV2, 0,
       "sub/a.rom"},
      {"path 2 empty", 2, "a.rom", "", "", {{"a.rom", kRomSize, kV2Sum}, {"Kelb.ROM", kRomSize, kV1Sum}},
       std::string(kLoading) + kV1, 0, "Kelb.ROM"},
      {"path 2 missing", 2, "a.rom", "missing.rom", "", {{"a.rom", kRomSize, kV1Sum}, {"Kelb.ROM", kRomSize, kV3Sum}},
       std::string(kLoading) + kV3, 0, "Kelb.ROM"},
      {"path 2 missing, fallback short", 2, "", "missing.rom", "", {{"Kelb.ROM", 1000, kV3Sum}},
       std::string(kLoading) + kNot128, 1, ""},
      {"path 2 missing, fallback unknown", 2, "", "missing.rom", "", {{"Kelb.ROM", kRomSize, 0x4D1EEEE0}},
       std::string(kLoading) + kUnsupported, 1, "Kelb.ROM"},
      {"path 2 and fallback missing", 2, "a.rom", "", "", {{"a.rom", kRomSize, kV1Sum}}, kMissing, 1, ""},
      {"path 2", 2, "a.rom", "b.rom", "c.rom",
       {{"a.rom", kRomSize, kV1Sum}, {"b.rom", kRomSize, kV2Sum}, {"c.rom", kRomSize, kV3Sum}},
       std::string(kLoading) + kV2, 0, "b.rom"},
      {"path 3", 3, "a.rom", "b.rom", "sub/c.rom",
       {{"a.rom", kRomSize, kV1Sum}, {"b.rom", kRomSize, kV2Sum}, {"sub/c.rom", kRomSize, kV3Sum}},
       std::string(kLoading) + kV3, 0, "sub/c.rom"},
  };
  return cases;
}

TEST_F(RomLoadTest, LoadsTheChosenFileAndIdentifiesIt) {
  for (const RomCase& c : RomCases()) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    // Relative paths and the Kelb.ROM fallback are looked up in the current directory. A new
    // folder for each row keeps one row's Kelb.ROM from serving as the fallback of the next.
    std::filesystem::current_path(folder.path());
    std::filesystem::create_directory("sub");
    uint8_t seed = 1;
    for (const RomFileSpec& file : c.files) {
      // Creating the parent is also how a folder takes the place of a ROM file: the entry
      // "Kelb.ROM/x" makes a directory named Kelb.ROM.
      std::filesystem::create_directories(std::filesystem::path(folder.File(file.name)).parent_path());
      folder.Write(file.name, RomFile(file.size, file.first_long, seed++));
    }
    UsePaths(c.current, c.path1, c.path2, c.path3);
    FillPrevious();

    // Neither 0 nor 1, the results the rows expect, so a result that was never stored would show.
    int result = -1;
    EXPECT_EQ(Load(&result), c.messages);
    EXPECT_EQ(result, c.result);
    // The cut matters for the longer files: one of twice the size must leave its first half in the
    // image.
    const std::string expected = c.loaded.empty() ? Previous() : folder.Read(c.loaded).substr(0, kRomSize);
    EXPECT_TRUE(Image() == expected) << (c.loaded.empty() ? "the image changed" : "the image is not the file's");
    // Steps out of the row's folder before the TempDir is destroyed at the end of this iteration.
    std::filesystem::current_path(dir_.path());
  }
}

// The note that the shell gives follows the not-found message, and only that message, with the
// path that was tried.
TEST_F(RomLoadTest, TheNotFoundMessageIsFollowedByTheNote) {
  // The lambda captures nothing, so it converts to the plain function pointer. Its text has no
  // line end, while the expected messages do: the loader adds it.
  RomNotFoundNote = [](const std::string& path) { return "Kelb: note for \"" + path + "\""; };
  struct Case {
    const char* what;
    std::string path;
    std::vector<RomFileSpec> files;
    std::string messages;
  };
  // The note carries the path passed to RomLoad, not the fallback's name: with a.rom and Kelb.ROM
  // both missing it says "a.rom". The last two rows find a file, a short one and a fallback, and
  // expect no note.
  const Case cases[] = {
      {"missing everywhere", "a.rom", {}, std::string(kMissing) + "Kelb: note for \"a.rom\"\n"},
      {"the default path missing", "Kelb.ROM", {}, std::string(kMissing) + "Kelb: note for \"Kelb.ROM\"\n"},
      {"no path", "", {}, std::string(kMissing) + "Kelb: note for \"\"\n"},
      {"path is a folder, fallback missing", "sub", {},
       "Kelb: sub cannot be read as a ROM image (a directory).\n" + std::string(kMissing) + "Kelb: note for \"sub\"\n"},
      {"found but short", "a.rom", {{"a.rom", 1000, kV3Sum}}, std::string(kLoading) + kNot128},
      {"the fallback found", "a.rom", {{"Kelb.ROM", kRomSize, kV3Sum}}, std::string(kLoading) + kV3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    std::filesystem::current_path(folder.path());
    std::filesystem::create_directory("sub");
    for (const RomFileSpec& file : c.files) folder.Write(file.name, RomFile(file.size, file.first_long, 1));
    testing::internal::CaptureStderr();
    RomLoad(c.path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.messages);
    std::filesystem::current_path(dir_.path());
  }
}

// Opening a pipe for reading normally blocks until a writer opens it. No writer exists here, so a
// loader that opened it that way would hang the test instead of failing it.
TEST_F(RomLoadTest, APipeIsNamedWithoutWaitingForIt) {
  UsePaths(1, "plus.rom", "", "");
  ASSERT_EQ(mkfifo("plus.rom", 0644), 0);
  dir_.Write("Kelb.ROM", RomFile(kRomSize, kV3Sum, 1));
  int result = -1;
  EXPECT_EQ(Load(&result),
            "Kelb: plus.rom cannot be read as a ROM image (not a regular file).\n" + std::string(kLoading) + kV3);
  EXPECT_EQ(result, 0);
}

// A file that cannot be opened is handled like a folder: it is named, no loading line is printed,
// and the fallback is tried, which is missing here.
TEST_F(RomLoadTest, AFileThatCannotBeReadIsNamedWithTheReason) {
  UsePaths(1, "plus.rom", "", "");
  dir_.Write("plus.rom", RomFile(kRomSize, kV3Sum, 1));
  chmod("plus.rom", 0);
  dir_.AllowEveryone();
  // A file mode of 0 does not stop root from reading, so the load has to run as an ordinary user.
  // The object lasts to the end of the test body and is gone before the fixture restores its
  // state.
  AsOrdinaryUser user;
  int result = -1;
  EXPECT_EQ(Load(&result), "Kelb: plus.rom cannot be read as a ROM image (Permission denied).\n" + std::string(kMissing));
  EXPECT_EQ(result, 1);
}

// Here the open succeeds and the read fails, so the loading line comes before the error. No
// kMissing follows: after a read error the fallback is not tried.
TEST_F(RomLoadTest, AReadErrorIsNamedWithTheReason) {
  // The kernel answers a read at offset 0 of the process's own memory with an input/output error.
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no file that fails to read";
  testing::internal::CaptureStderr();
  const int result = RomLoad("/proc/self/mem");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string(kLoading) + "Kelb: /proc/self/mem cannot be read as a ROM image (Input/output error).\n");
  EXPECT_EQ(result, 1);
  // The image must come through a failed read whole, since a partly overwritten ROM could not be
  // told from a loaded one.
  EXPECT_TRUE(Image() == Previous());
}

TEST_F(RomLoadTest, ResetReloadsOnlyAfterTheFloppyPatch) {
  UsePaths(1, "Kelb.ROM", "", "");
  dir_.Write("Kelb.ROM", RomFile(kRomSize, kV1Sum, 1));
  int result = -1;
  ASSERT_EQ(Load(&result), std::string(kLoading) + kV1);
  ASSERT_EQ(result, 0);
  // Flipping all eight bits is sure to change the byte, whatever the file held there, so the
  // patched image cannot equal the file's.
  RomImage[0x100] ^= 0xFF;  // the driver patch
  const std::string patched = Image();

  // Before any patch a reset loads nothing.
  testing::internal::CaptureStderr();
  // The file on disk is still the unpatched one, so a reload would show twice: in the messages and
  // in the patch being undone.
  RomReset(0, CurrentRomPath());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(Image() == patched);

  // After the patch the reset brings back the file's image.
  dir_.Write("Kelb.ROM", RomFile(kRomSize, kV2Sum, 2));
  testing::internal::CaptureStderr();
  // The file now holds version 2 with another seed. Getting exactly these bytes shows that the
  // reset reads the file again and does not bring back the contents loaded earlier.
  RomReset(1, CurrentRomPath());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(kLoading) + kV2);
  EXPECT_TRUE(Image() == dir_.Read("Kelb.ROM"));

  // A file that has become short at a reset leaves the image in use as it was.
  const std::string before = Image();
  dir_.Write("Kelb.ROM", RomFile(5000, kV3Sum, 3));
  testing::internal::CaptureStderr();
  RomReset(1, CurrentRomPath());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(kLoading) + kNot128);
  // The short file is rejected without touching the image, so the version 2 contents from the
  // previous reset are still there.
  EXPECT_TRUE(Image() == before);

  std::filesystem::remove("Kelb.ROM");
  testing::internal::CaptureStderr();
  RomReset(1, CurrentRomPath());
  // The configured path is also the fallback, and the message still appears once. The fixture set
  // RomNotFoundNote to null, so no note follows it.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kMissing);
  EXPECT_TRUE(Image() == before);
}

}  // namespace
