// The image files behind the drives: what insertion accepts and refuses, and what a transfer
// moves. A refused file is reported and left exactly as it was.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "floppy/disk_driver.h"
#include "floppy/disk_images.h"
#include "floppy_fixture.h"
#include "process_runner.h"

namespace {

namespace fs = std::filesystem;

struct InsertCase {
  const char* name;
  std::string contents;  // the file's bytes; ignored for the folder and the missing file
  fs::perms perms;
  enum Kind { kFile, kFolder, kMissing } kind;
  bool ordinary_user;    // the insertion runs with an ordinary user's rights
  std::string message;   // after "Kelb: The disk image "<path>" "
  bool inserted;
  bool write_protected;
};

// Others may read but not write, so the same bits give a writable disk to the owner and a
// write-protected one to an ordinary user who gets in only through the group or others bits.
const fs::perms kReadWrite = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::others_read;
const fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// The sizes sit one byte either side of 819200, so a check that merely sets a minimum or a maximum
// fails a row. Root normally bypasses permission bits, so under root the NoReadBitAtAll and
// NoWriteBitAtAll rows hold only if the insertion looks at the mode bits itself.
std::vector<InsertCase> InsertCases() {
  const std::string disk(kDiskImageBytes, '\x6B');
  return {
      {"AnEmptyFile", "", kReadWrite, InsertCase::kFile, false,
       "is not an 800 KB disk: it holds 0 bytes, not 819200.\n", false, false},
      {"OneByteShort", std::string(kDiskImageBytes - 1, 'x'), kReadWrite, InsertCase::kFile, false,
       "is not an 800 KB disk: it holds 819199 bytes, not 819200.\n", false, false},
      {"OneByteLong", std::string(kDiskImageBytes + 1, 'x'), kReadWrite, InsertCase::kFile, false,
       "is not an 800 KB disk: it holds 819201 bytes, not 819200.\n", false, false},
      {"AHighDensityDisk", std::string(1474560, 'x'), kReadWrite, InsertCase::kFile, false,
       "is not an 800 KB disk: it holds 1474560 bytes, not 819200.\n", false, false},
      {"AFolder", "", kReadWrite, InsertCase::kFolder, false, "is a directory, not a file.\n", false, false},
      {"AMissingFile", "", kReadWrite, InsertCase::kMissing, false,
       "could not be opened: No such file or directory.\n", false, false},
      {"NoReadBitAtAll", disk, fs::perms::owner_write, InsertCase::kFile, false,
       "could not be opened: Permission denied.\n", false, false},
      {"NotReadableForTheUser", disk, fs::perms::owner_read | fs::perms::owner_write, InsertCase::kFile, true,
       "could not be opened: Permission denied.\n", false, false},
      {"NoWriteBitAtAll", disk, kReadOnly, InsertCase::kFile, false,
       "is read-only: drive 1 holds it write-protected.\n", true, true},
      {"NotWritableForTheUser", disk, kReadWrite, InsertCase::kFile, true,
       "is read-only: drive 1 holds it write-protected.\n", true, true},
      {"AWritableDisk", disk, kReadWrite, InsertCase::kFile, false, "", true, false},
  };
}

TEST(FloppyImagesTest, InsertionAcceptsOnlyAnOpenable800KBFileAndChangesNothing) {
  for (const InsertCase& c : InsertCases()) {
    SCOPED_TRACE(c.name);
    // Without root the files are our own, and the owner's rights are the ones that count.
    if (c.ordinary_user && geteuid() != 0) continue;
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);  // the ordinary user reaches the files
    const std::string path = dir.File("disk.img");
    if (c.kind == InsertCase::kFile) {
      dir.Write("disk.img", c.contents);
      fs::permissions(path, c.perms);
    } else if (c.kind == InsertCase::kFolder) {
      fs::create_directory(path);
    }
    const auto written = c.kind == InsertCase::kFile ? fs::last_write_time(path) : fs::file_time_type{};
    testing::internal::CaptureStderr();
    bool inserted;
    if (c.ordinary_user) {
      AsOrdinaryUser user;
      inserted = OpenDiskImage(1, path);
    } else {
      inserted = OpenDiskImage(1, path);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.message.empty() ? "" : "Kelb: The disk image \"" + path + "\" " + c.message);
    EXPECT_EQ(inserted, c.inserted);
    EXPECT_EQ(DiskImageLoaded(1), c.inserted);
    EXPECT_EQ(DiskImageWriteProtected(1), c.write_protected);
    if (c.write_protected) {
      const uint8_t data[4] = {1, 2, 3, 4};
      EXPECT_EQ(WriteDiskImage(1, 0, data, 4), 0u);
    }
    CloseAllDiskImages();
    if (c.kind == InsertCase::kFile) {
      fs::permissions(path, fs::perms::owner_read);
      EXPECT_TRUE(dir.Read("disk.img") == c.contents);
      EXPECT_EQ(fs::last_write_time(path), written);
    }
  }
}

TEST(FloppyImagesTest, WritesReachTheFileAtOnceAndTouchOnlyTheirBytes) {
  TempDir dir;
  dir.Write("disk.img", StampedImage());
  ASSERT_TRUE(OpenDiskImage(2, dir.File("disk.img")));
  const std::string data = "written";
  // Fills bytes 819193 to 819199, ending exactly at the image's last byte.
  ASSERT_EQ(WriteDiskImage(2, 819200 - 7, reinterpret_cast<const uint8_t*>(data.data()), 7), 7u);
  ASSERT_EQ(WriteDiskImage(2, 3, reinterpret_cast<const uint8_t*>(data.data()), 2), 2u);
  // Another reader sees the bytes while the image is still open.
  std::string expected = StampedImage();
  // Both replacements keep the length, so the comparison also catches a file that grew or shrank.
  expected.replace(819200 - 7, 7, data);
  expected.replace(3, 2, "wr");
  EXPECT_TRUE(dir.Read("disk.img") == expected);
  uint8_t back[8] = {};
  EXPECT_EQ(ReadDiskImage(2, 2, back, 4), 4u);
  // Bytes 0 to 7 of the stamped image hold the longs 0 and 1, that is seven zeros and a 1. With
  // "wr" at 3 and 4, a read of four bytes from 2 gives 0, w, r, 0. The explicit length keeps the
  // leading zero from ending the string.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 4), std::string("\0wr\0", 4));
  CloseDiskImage(2);
  EXPECT_FALSE(DiskImageLoaded(2));
  EXPECT_EQ(fs::file_size(dir.File("disk.img")), kDiskImageBytes);
}

// The second drive is offered the file that the first holds, by a path made while it is inserted:
// the file is refused whatever the path, and a copy of its bytes is another file.
TEST(FloppyImagesTest, AFileInOneDriveIsRefusedForAnotherByAnyPath) {
  struct Case {
    const char* name;
    void (*make)(const std::string& inserted, const std::string& offered);
    bool refused;
  };
  const std::vector<Case> cases = {
      {"RenamedSinceInserted", [](const std::string& a, const std::string& b) { fs::rename(a, b); }, true},
      {"AHardLink", [](const std::string& a, const std::string& b) { fs::create_hard_link(a, b); }, true},
      {"ASymbolicLink", [](const std::string& a, const std::string& b) { fs::create_symlink(a, b); }, true},
      {"ACopy", [](const std::string& a, const std::string& b) { fs::copy_file(a, b); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("a.img", StampedImage());
    ASSERT_TRUE(OpenDiskImage(1, dir.File("a.img")));
    c.make(dir.File("a.img"), dir.File("b.img"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenDiskImage(2, dir.File("b.img")), !c.refused);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              c.refused ? "Kelb: The disk image \"" + dir.File("b.img") + "\" is already in drive 1.\n" : "");
    EXPECT_EQ(DiskImageLoaded(2), !c.refused);
    EXPECT_TRUE(DiskImageLoaded(1));
    testing::internal::CaptureStderr();  // a renamed image is said as it leaves the drive
    CloseAllDiskImages();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(dir.Read("b.img") == StampedImage());
  }
}

// The file of an inserted image leaves its path: the drive goes on with the open file, and the
// terminal hears of it once, at the next write or, with none, when the image leaves the drive.
TEST(FloppyImagesTest, AnImageWhoseFileLeavesItsPathIsSaidOnce) {
  struct Case {
    const char* name;
    const char* image;                   // in the folder
    void (*change)(const TempDir& dir);  // done while it is inserted
    const char* now_at;                  // where the file that the drive holds is afterwards, or null
    std::string said;                    // after "Kelb: The disk image "<path>" in drive 1 "
  };
  const std::string deleted = "has been deleted: what the Mac writes to it is lost once it leaves the drive.\n";
  const std::string moved = "has been moved or replaced: the Mac goes on with the file it was given.\n";
  const std::vector<Case> cases = {
      {"Deleted", "disk.img", [](const TempDir& dir) { fs::remove(dir.File("disk.img")); }, nullptr, deleted},
      {"ReplacedByAnotherFile", "disk.img",
       [](const TempDir& dir) {
         dir.Write("other.img", std::string(kDiskImageBytes, 'o'));
         fs::rename(dir.File("other.img"), dir.File("disk.img"));
       },
       nullptr, deleted},
      {"RenamedAway", "disk.img",
       [](const TempDir& dir) { fs::rename(dir.File("disk.img"), dir.File("moved.img")); }, "moved.img", moved},
      {"OneOfItsTwoNamesDeleted", "disk.img",
       [](const TempDir& dir) {
         fs::create_hard_link(dir.File("disk.img"), dir.File("link.img"));
         fs::remove(dir.File("disk.img"));
       },
       "link.img", moved},
      {"ItsFolderMoved", "sub/disk.img",
       [](const TempDir& dir) {
         fs::create_directory(dir.File("new"));
         fs::rename(dir.File("sub"), dir.File("new/sub"));
       },
       "new/sub/disk.img", moved},
      {"LeftAlone", "disk.img", [](const TempDir&) {}, "disk.img", ""},
  };
  const std::string data(512, 'w');
  for (const Case& c : cases) {
    for (const bool written : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (written ? " then written" : " then ejected"));
      TempDir dir;
      fs::create_directory(dir.File("sub"));
      const std::string path = dir.File(c.image);
      WriteFile(path, StampedImage());
      ASSERT_TRUE(OpenDiskImage(1, path));
      c.change(dir);
      testing::internal::CaptureStderr();
      if (written) {
        for (uint32_t sector : {7, 8})
          EXPECT_EQ(WriteDiskImage(1, sector * 512, reinterpret_cast<const uint8_t*>(data.data()), 512), 512u);
        std::string back(512, '\0');
        EXPECT_EQ(ReadDiskImage(1, 7 * 512, reinterpret_cast<uint8_t*>(back.data()), 512), 512u);
        EXPECT_EQ(back, data);
      }
      const std::string at_writes = testing::internal::GetCapturedStderr();
      testing::internal::CaptureStderr();
      CloseDiskImage(1);
      const std::string at_close = testing::internal::GetCapturedStderr();
      const std::string said = c.said.empty() ? "" : "Kelb: The disk image \"" + path + "\" in drive 1 " + c.said;
      EXPECT_EQ(at_writes + at_close, said);
      EXPECT_EQ(at_writes.empty(), !written || c.said.empty());
      if (c.now_at) {
        std::string expected = StampedImage();
        if (written) expected.replace(7 * 512, 1024, data + data);
        EXPECT_TRUE(dir.Read(c.now_at) == expected);
      }
    }
  }
}

// Another program holds the image: a writable image is refused whatever that program's hold, a
// write-protected one only when that program holds it alone. Once it has let go, the image goes in.
TEST(FloppyImagesTest, AnImageThatAnotherProgramHoldsIsRefused) {
  struct Case {
    const char* name;
    int held;  // how the other program holds it
    bool read_only;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"AWritableImageHeldAlone", LOCK_EX, false, true},
      {"AWritableImageHeldForReading", LOCK_SH, false, true},
      {"AReadOnlyImageHeldAlone", LOCK_EX, true, true},
      {"AReadOnlyImageHeldForReading", LOCK_SH, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("disk.img", StampedImage());
    const std::string path = dir.File("disk.img");
    if (c.read_only) fs::permissions(path, kReadOnly);
    const std::string said = "Kelb: The disk image \"" + path + "\" ";
    const std::string read_only_notice = c.read_only ? said + "is read-only: drive 1 holds it write-protected.\n" : "";
    {
      OtherProgramsLock other(path, c.held);
      ASSERT_TRUE(other.taken());
      testing::internal::CaptureStderr();
      EXPECT_EQ(OpenDiskImage(1, path), !c.refused);
      EXPECT_EQ(testing::internal::GetCapturedStderr(),
                c.refused ? said + "is in use by another program.\n" : read_only_notice);
      EXPECT_EQ(DiskImageLoaded(1), !c.refused);
      CloseAllDiskImages();
    }
    testing::internal::CaptureStderr();
    EXPECT_TRUE(OpenDiskImage(1, path));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), read_only_notice);
    CloseAllDiskImages();
    EXPECT_TRUE(dir.Read("disk.img") == StampedImage());
  }
}

// An inserted image is held against other programs as its drive uses it, a writable one alone
// and a write-protected one shared with readers, until it leaves the drive.
TEST(FloppyImagesTest, AnInsertedImageIsHeldUntilItLeavesTheDrive) {
  for (const bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only" : "writable");
    TempDir dir;
    dir.Write("disk.img", StampedImage());
    const std::string path = dir.File("disk.img");
    if (read_only) fs::permissions(path, kReadOnly);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(OpenDiskImage(3, path));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(AnotherProgramCouldLock(path, LOCK_EX));
    EXPECT_EQ(AnotherProgramCouldLock(path, LOCK_SH), read_only);
    CloseDiskImage(3);
    EXPECT_TRUE(AnotherProgramCouldLock(path, LOCK_EX));
  }
}

// Each message that names an image, provoked for a file at the path.
struct Provocation {
  const char* name;
  void (*provoke)(const std::string& path);
};

const std::vector<Provocation>& Provocations() {
  static const std::vector<Provocation> provocations = {
      {"AMissingFile", [](const std::string& path) { OpenDiskImage(1, path); }},
      {"NotADisk",
       [](const std::string& path) {
         WriteFile(path, "short");
         OpenDiskImage(1, path);
       }},
      {"AFolder",
       [](const std::string& path) {
         fs::create_directory(path);
         OpenDiskImage(1, path);
       }},
      {"ReadOnly",
       [](const std::string& path) {
         WriteFile(path, StampedImage());
         fs::permissions(path, kReadOnly);
         OpenDiskImage(1, path);
       }},
      {"InTheOtherDrive",
       [](const std::string& path) {
         WriteFile(path, StampedImage());
         OpenDiskImage(1, path);
         OpenDiskImage(2, path);
       }},
      {"OfferedToAFullDrive",
       [](const std::string& path) {
         WriteFile(path, StampedImage());
         WriteFile(path + ".other", StampedImage());
         OpenDiskImage(1, path + ".other");
         OpenDiskImage(1, path);
       }},
      {"CutShortWhileInserted",
       [](const std::string& path) {
         WriteFile(path, StampedImage());
         OpenDiskImage(1, path);
         fs::resize_file(path, 100);
         uint8_t sector[512];
         ReadDiskImage(1, 0, sector, sizeof sector);
       }},
      {"BeforeTheDriverIsOpen", [](const std::string& path) { DiskInsert(1, path.c_str()); }},
      {"DeletedWhileInserted",
       [](const std::string& path) {
         WriteFile(path, StampedImage());
         OpenDiskImage(1, path);
         fs::remove(path);
         CloseDiskImage(1);
       }},
      {"HeldByAnotherProgram",
       [](const std::string& path) {
         WriteFile(path, StampedImage());
         OtherProgramsLock other(path, LOCK_EX);
         OpenDiskImage(1, path);
       }},
  };
  return provocations;
}

// The bytes of a message that a terminal could take for a command: every control character but
// the line feed that ends a line, DEL, and every byte above ASCII (the folders are ASCII).
size_t RawControlBytes(const std::string& message) {
  size_t count = 0;
  for (char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n') || byte >= 0x7F) ++count;
  }
  return count;
}

// A path holding what would retitle or clear a terminal, or move its cursor, is named in every
// message with those bytes shown as '?'.
TEST(FloppyImagesTest, EveryMessageShowsTheControlBytesOfAPathAsQuestionMarks) {
  struct Case {
    const char* name;
    std::string file_name;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"ATitleSequence", "\x1b]0;owned\x07.img", "?]0;owned?.img"},
      {"ClearTheScreen", "\x1b[2J\x1b[H.img", "?[2J?[H.img"},
      {"ACarriageReturn", "real.img\rfake", "real.img?fake"},
      {"ADelete", "disk\x7f.img", "disk?.img"},
      {"AHighByte", "\x9b" "2J.img", "?2J.img"},
  };
  ASSERT_EQ(FloppyDriverOpen, 0u);
  for (const Case& c : cases) {
    for (const Provocation& p : Provocations()) {
      SCOPED_TRACE(std::string(c.name) + " " + p.name);
      TempDir dir;
      testing::internal::CaptureStderr();
      p.provoke(dir.File(c.file_name));
      const std::string err = testing::internal::GetCapturedStderr();
      CloseAllDiskImages();
      const std::string named = std::string("\"").append(dir.File(c.shown)).append("\"");
      EXPECT_NE(err.find(named), std::string::npos) << err;
      EXPECT_EQ(RawControlBytes(err), 0u) << err;
    }
  }
}

TEST(FloppyImagesTest, OnlyDrivesOneToFourTakeAnImage) {
  TempDir dir;
  dir.Write("disk.img", StampedImage());
  // The image itself is good, so only the drive number can cause the refusal; 0 and 5 are the
  // nearest numbers outside the range.
  for (int drive : {0, 5, -1}) {
    EXPECT_FALSE(OpenDiskImage(drive, dir.File("disk.img")));
    EXPECT_FALSE(DiskImageLoaded(drive));
  }
}

}  // namespace
