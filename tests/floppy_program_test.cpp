// The floppy drives through the whole program, as a user runs it: a folder with Kelb.cfg, the
// fixture ROM as Kelb.ROM and the disk images; the program boots the ROM, which looks its driver
// up, opens it and works the drives, and ends on an ILLEGAL whose address names the outcome.
// One image is a real Macintosh volume made by Debian's hfsutils, which must read it unchanged
// afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "floppy_fixture.h"
#include "process_runner.h"

namespace {

namespace fs = std::filesystem;

std::string EndAt(const std::string& label) {
  char text[64];
  std::snprintf(text, sizeof text, "Kelb: Illegal instruction: 4afc at %08x\n", FloppyRom().Address(label));
  return text;
}

// The label the run ended at, from the illegal-instruction message, or what it printed instead.
std::string EndLabel(const ProcessResult& result) {
  const std::string marker = "Kelb: Illegal instruction: 4afc at ";
  const size_t at = result.err.find(marker);
  if (at == std::string::npos) return "no end on an ILLEGAL: " + result.err;
  return FixtureLabelAt(static_cast<uint32_t>(std::stoul(result.err.substr(at + marker.size(), 8), nullptr, 16)));
}

std::string ConfigText(const std::vector<std::string>& drive_paths) {
  std::string text;
  for (size_t i = 0; i < drive_paths.size(); ++i)
    text += "DrivePath" + std::to_string(i + 1) + " = " + drive_paths[i] + "\n";
  return text;
}

// An hfsutils command in the folder, with the folder as its home (where it keeps its current
// volume), so that tests running side by side do not share it.
ProcessResult Hfs(const TempDir& dir, const std::vector<std::string>& command) {
  std::vector<std::string> arguments = {"HOME=" + dir.path()};
  arguments.insert(arguments.end(), command.begin(), command.end());
  return RunProcess("/usr/bin/env", arguments, dir.path());
}

void ExpectHfs(const TempDir& dir, const std::vector<std::string>& command) {
  const ProcessResult result = Hfs(dir, command);
  EXPECT_EQ(result.status, 0) << command[0] << ": " << result.out << result.err;
}

const char kNote[] = "A file that the host tools put on the volume and read back.\n";

class FloppyProgramTest : public testing::Test {
 protected:
  ProcessResult Run(uint32_t scenario, const std::string& config, double timeout = 60) {
    dir_.Write("Kelb.ROM", FixtureRomImage(scenario));
    dir_.Write("Kelb.cfg", config);
    return RunProcess(KELB_PROGRAM, {}, dir_.path(), "", timeout);
  }

  // A real HFS volume named KelbVol holding one file.
  void MakeVolume(const std::string& name) {
    dir_.Write(name, std::string(kDiskImageBytes, '\0'));
    dir_.Write("note.txt", kNote);
    ExpectHfs(dir_, {"hformat", "-l", "KelbVol", dir_.File(name)});
    ExpectHfs(dir_, {"hcopy", "-r", dir_.File("note.txt"), ":Note"});
    ExpectHfs(dir_, {"humount"});
  }

  TempDir dir_;
};

TEST_F(FloppyProgramTest, TheGuestReadsAndWritesItsDisksAndNothingElseChanges) {
  dir_.Write("one.img", StampedImage());
  MakeVolume("two.img");
  dir_.Write("three.img", StampedImage());
  fs::permissions(dir_.File("three.img"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string volume = dir_.Read("two.img");

  const ProcessResult result =
      Run(fixture::kWholeTest, ConfigText({dir_.File("one.img"), dir_.File("two.img"), dir_.File("three.img"),
                                        dir_.File("missing.img")}));
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(EndLabel(result), "all_passed");
  EXPECT_NE(result.err.find(EndAt("all_passed")), std::string::npos) << result.err;
  EXPECT_EQ(result.status, 1);
  // The ROM came back from its file at the RESET, once patched.
  size_t loads = 0;
  for (size_t at = result.err.find("Kelb: Loading Kelb.ROM...\n"); at != std::string::npos;
       at = result.err.find("Kelb: Loading Kelb.ROM...\n", at + 1))
    ++loads;
  EXPECT_EQ(loads, 2u) << result.err;
  EXPECT_NE(result.err.find("Kelb: The disk image \"" + dir_.File("missing.img") +
                            "\" could not be opened: No such file or directory.\n"),
            std::string::npos);
  EXPECT_NE(result.err.find("Kelb: The disk image \"" + dir_.File("three.img") +
                            "\" is read-only: drive 3 holds it write-protected.\n"),
            std::string::npos);

  // Exactly the bytes the guest wrote, and nothing else.
  EXPECT_TRUE(dir_.Read("one.img") == ImageAfterFixtureWrites());
  EXPECT_TRUE(dir_.Read("two.img") == volume);
  EXPECT_TRUE(dir_.Read("three.img") == StampedImage());
  EXPECT_FALSE(dir_.Exists("missing.img"));
  // The host tools still read the volume and its file.
  ExpectHfs(dir_, {"hmount", dir_.File("two.img")});
  const ProcessResult listing = Hfs(dir_, {"hls", "-a"});
  EXPECT_EQ(listing.out, "Note\n");
  ExpectHfs(dir_, {"hcopy", "-r", ":Note", dir_.File("back.txt")});
  ExpectHfs(dir_, {"humount"});
  EXPECT_EQ(dir_.Read("back.txt"), kNote);
}

// Each bad image in drive 1: a clear message at insertion, the drive left empty (or holding the
// image write-protected), the emulation going on to the end, the file as it was.
TEST_F(FloppyProgramTest, BadImagesAreReportedAndLeftAsTheyWere) {
  struct Case {
    const char* name;
    std::string contents;
    bool folder;
    std::string message;  // after "Kelb: The disk image "<path>" "
    std::string end;
  };
  const std::vector<Case> cases = {
      {"Empty", "", false, "is not an 800 KB disk: it holds 0 bytes, not 819200.\n", "probe_empty"},
      {"Short", std::string(kDiskImageBytes - 1, 's'), false,
       "is not an 800 KB disk: it holds 819199 bytes, not 819200.\n", "probe_empty"},
      {"Long", std::string(kDiskImageBytes + 1, 'l'), false,
       "is not an 800 KB disk: it holds 819201 bytes, not 819200.\n", "probe_empty"},
      {"HighDensity", std::string(1474560, 'h'), false,
       "is not an 800 KB disk: it holds 1474560 bytes, not 819200.\n", "probe_empty"},
      {"Folder", "", true, "is a directory, not a file.\n", "probe_empty"},
      {"Missing", "", false, "could not be opened: No such file or directory.\n", "probe_empty"},
      {"Unreadable", StampedImage(), false, "could not be opened: Permission denied.\n", "probe_empty"},
      {"ReadOnly", StampedImage(), false, "is read-only: drive 1 holds it write-protected.\n", "probe_locked"},
      {"Good", StampedImage(), false, "", "probe_writable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File(std::string(c.name) + ".img");
    if (c.folder) fs::create_directory(path);
    else if (std::string(c.name) != "Missing") dir_.Write(std::string(c.name) + ".img", c.contents);
    if (std::string(c.name) == "Unreadable") fs::permissions(path, fs::perms::owner_write);
    if (std::string(c.name) == "ReadOnly") fs::permissions(path, fs::perms::owner_read);
    const ProcessResult result = Run(fixture::kProbe, ConfigText({path}));
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(EndLabel(result), c.end);
    if (!c.message.empty()) EXPECT_NE(result.err.find("Kelb: The disk image \"" + path + "\" " + c.message), std::string::npos) << result.err;
    else EXPECT_EQ(result.err.find("Kelb: The disk image"), std::string::npos) << result.err;
    if (!c.folder && std::string(c.name) != "Missing") {
      fs::permissions(path, fs::perms::owner_read);
      EXPECT_TRUE(dir_.Read(std::string(c.name) + ".img") == c.contents);
    }
  }
}

// A guest trap that never returns to the bridge: a clear message and the fatal end, with the
// configuration written and exit status 1.
TEST_F(FloppyProgramTest, ATrapThatNeverReturnsEndsTheProgramWithAMessage) {
  const ProcessResult result = Run(fixture::kHang, ConfigText({}), 120);
  ASSERT_FALSE(result.timed_out);
  EXPECT_NE(result.err.find("Kelb: The emulated Mac's trap a71e did not return within 50000000 instructions.\n"
                            "Kelb: Fatal Exception: Sorry, Kelb cannot continue and will be terminated.\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(dir_.Exists("Kelb.cfg"));
}

// A write that the host refuses, here one past the file-size limit that the shell sets: the
// guest's request fails with an I/O error and the terminal is told, naming the image and the
// host's reason. The limit's signal, whose default action would end the program there without a
// word and without its configuration saved, makes no difference: the program ignores it as the
// shell may.
TEST_F(FloppyProgramTest, AWriteTheHostRefusesIsSaidOnTheErrorStream) {
  for (const char* ignore_the_signal : {"trap '' XFSZ && ", ""}) {
    SCOPED_TRACE(ignore_the_signal);
    dir_.Write("one.img", StampedImage());
    dir_.Write("two.img", StampedImage());
    dir_.Write("three.img", StampedImage());
    fs::permissions(dir_.File("three.img"), fs::perms::owner_read);
    fs::remove(dir_.File("Kelb.cfg"));
    dir_.Write("Kelb.ROM", FixtureRomImage(fixture::kWholeTest));
    dir_.Write("Kelb.cfg", ConfigText({dir_.File("one.img"), dir_.File("two.img"), dir_.File("three.img")}));
    // 40 blocks, of 512 bytes or of 1024 depending on the shell: below the guest's first write,
    // at sector 100, and above every other file the program writes.
    const std::string command = std::string(ignore_the_signal) + "ulimit -f 40 && exec \"$0\"";
    const ProcessResult result = RunProcess("/bin/sh", {"-c", command, KELB_PROGRAM}, dir_.path(), "", 60);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(EndLabel(result), "write_two_sectors");
    EXPECT_NE(
        result.err.find("Kelb: The disk image \"" + dir_.File("one.img") + "\" could not be written: File too large.\n"),
        std::string::npos)
        << result.err;
    EXPECT_TRUE(dir_.Read("one.img") == StampedImage());
    EXPECT_TRUE(dir_.Exists("Kelb.cfg"));
    fs::permissions(dir_.File("three.img"), fs::perms::owner_read | fs::perms::owner_write);
  }
}

// Two programs, each started in its own folder, on one image: while the first holds it, the
// second refuses a writable image and shares a write-protected one; once the first has ended, the
// second takes the image as it is.
TEST_F(FloppyProgramTest, AnImageThatAnotherProgramHoldsIsRefused) {
  struct Case {
    const char* name;
    bool read_only;
    std::string while_held;  // where the second program's probe ends
    std::string afterwards;
  };
  const std::vector<Case> cases = {
      {"Writable", false, "probe_empty", "probe_writable"},
      {"ReadOnly", true, "probe_locked", "probe_locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = dir_.File(std::string(c.name) + ".img");
    dir_.Write(std::string(c.name) + ".img", StampedImage());
    if (c.read_only) fs::permissions(image, fs::perms::owner_read);
    const std::string in_use = "Kelb: The disk image \"" + image + "\" is in use by another program.\n";
    TempDir first_folder;
    first_folder.Write("Kelb.ROM", FixtureRomImage(fixture::kHold));
    first_folder.Write("Kelb.cfg", ConfigText({image, first_folder.File("missing.img")}));
    {
      ChildProcess first("/bin/sh", {"-c", "exec \"$0\" 2>&1", KELB_PROGRAM}, first_folder.path(),
                         {"DISPLAY=", "WAYLAND_DISPLAY="});
      // Drive 2 is filled after drive 1: once its refusal is out, the first program has the image.
      ASSERT_TRUE(first.WaitForOutput("missing.img\" could not be opened", 60)) << first.out();
      const ProcessResult second = Run(fixture::kProbe, ConfigText({image}));
      ASSERT_FALSE(second.timed_out);
      EXPECT_EQ(EndLabel(second), c.while_held);
      EXPECT_EQ(second.err.find(in_use) != std::string::npos, c.while_held == "probe_empty") << second.err;
      EXPECT_EQ(first.out().find("in use"), std::string::npos) << first.out();
    }
    const ProcessResult after = Run(fixture::kProbe, ConfigText({image}));
    EXPECT_EQ(EndLabel(after), c.afterwards);
    EXPECT_EQ(after.err.find(in_use), std::string::npos) << after.err;
    fs::permissions(image, fs::perms::owner_read);
    EXPECT_TRUE(dir_.Read(std::string(c.name) + ".img") == StampedImage());
  }
}

// A disk that the guest has not read yet gets its disk-inserted event again on every ninth tick.
TEST_F(FloppyProgramTest, TheNinthTickPostsTheEventOfANewDiskAgain) {
  dir_.Write("one.img", StampedImage());
  const ProcessResult result = Run(fixture::kTicks, ConfigText({dir_.File("one.img")}), 120);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(EndLabel(result), "all_passed");
  EXPECT_TRUE(dir_.Read("one.img") == StampedImage());
}

}  // namespace
