// The image files of the four drives. Each open image is an unbuffered stream, so that every
// write reaches the file at once and a read always sees what the file holds.
#include "floppy/disk_images.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/message_text.h"

namespace {

namespace fs = std::filesystem;

std::string ErrorText(int error) { return std::strerror(error); }

struct DriveSlot {
  std::FILE* file = nullptr;
  bool write_protected = false;
  std::string path;
  // Whether a read or a write that the host refused has been reported since the insertion: the
  // first is, the rest of that kind would only repeat it sector by sector.
  bool read_failure_said = false;
  bool write_failure_said = false;
  // Whether the file's leaving its path (deleted, moved or replaced) has been said.
  bool gone_said = false;
};

std::array<DriveSlot, kDriveCount> g_slots;
// Whether each slot holds a file, for the readers at interrupt time.
std::array<std::atomic<bool>, kDriveCount> g_loaded;

DriveSlot& Slot(int drive) { return g_slots[static_cast<size_t>(drive - 1)]; }

// Every message about an image names it as the user gave it, quoted: a path may hold any byte,
// and the terminal must obey none of them.
void SayOfImage(const std::string& path, const std::string& what) {
  std::fprintf(stderr, "Kelb: The disk image %s %s.\n", QuotedPath(path).c_str(), what.c_str());
}

void RefuseOpen(const std::string& path, int error) { SayOfImage(path, "could not be opened: " + ErrorText(error)); }

bool AnyOf(fs::perms perms, fs::perms bits) { return (perms & bits) != fs::perms::none; }

// The drive whose open image is the file that this stream has open, or 0. The open files are
// compared, not their paths: a path may have been renamed since, or be a link to the file.
int DriveHolding(std::FILE* file) {
  struct stat opened;
  if (fstat(fileno(file), &opened) != 0) return 0;
  for (int drive = 1; drive <= kDriveCount; ++drive) {
    struct stat held;
    if (!Slot(drive).file || fstat(fileno(Slot(drive).file), &held) != 0) continue;
    if (held.st_dev == opened.st_dev && held.st_ino == opened.st_ino) return drive;
  }
  return 0;
}

// Checks everything that can be known without opening the file; true when it may be opened.
bool AcceptableImageFile(const std::string& path, const fs::file_status& status, const std::error_code& ec) {
  if (ec || !fs::exists(status)) {
    RefuseOpen(path, ec ? ec.value() : ENOENT);
    return false;
  }
  if (fs::is_directory(status)) {
    SayOfImage(path, "is a directory, not a file");
    return false;
  }
  if (!fs::is_regular_file(status)) {
    SayOfImage(path, "is not a regular file");
    return false;
  }
  std::error_code size_ec;
  const uintmax_t size = fs::file_size(path, size_ec);
  if (size_ec) {
    RefuseOpen(path, size_ec.value());
    return false;
  }
  if (size != kDiskImageBytes) {
    SayOfImage(path, "is not an 800 KB disk: it holds " + std::to_string(size) + " bytes, not " +
                         std::to_string(kDiskImageBytes));
    return false;
  }
  // A file that grants no one reading is refused even where the host would let us read it.
  constexpr fs::perms kAnyRead = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  if (!AnyOf(status.permissions(), kAnyRead)) {
    RefuseOpen(path, EACCES);
    return false;
  }
  return true;
}

// Opens for reading and writing where the file allows writing, else for reading only. A file
// without any write bit counts as locked, even where the host would let us write it. The stream
// is not handed on to programs started from this one, which would hold its lock after an eject.
std::FILE* OpenImageStream(const std::string& path, const fs::file_status& status, bool& write_protected) {
  constexpr fs::perms kAnyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  write_protected = true;
  if (AnyOf(status.permissions(), kAnyWrite)) {
    if (std::FILE* file = std::fopen(path.c_str(), "rb+e")) {
      write_protected = false;
      return file;
    }
    if (errno != EACCES && errno != EPERM && errno != EROFS) {
      RefuseOpen(path, errno);
      return nullptr;
    }
  }
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file) RefuseOpen(path, errno);
  return file;
}

// Takes the image for this program while it is inserted, so that two programs never write one
// file (each would write over the other's volume): a writable image alone, a write-protected one
// shared with other programs that only read it. False, with the refusal said, when another
// program holds it so. On a file system that keeps no locks the image goes in, with a notice.
bool LockImage(std::FILE* file, const std::string& path, bool write_protected) {
  if (flock(fileno(file), (write_protected ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK) {
    SayOfImage(path, "is in use by another program");
    return false;
  }
  SayOfImage(path, "could not be locked (" + ErrorText(errno) + "): another program may change it meanwhile");
  return true;
}

// Where an inserted image's file is now, as against its path.
enum class Whereabouts { kUnderItsPath, kDeleted, kElsewhere };

// A file with no name left has been deleted: it lives on only while it is open. A path that names
// another file now, or none, has lost the file to a move or a replacement. When the host cannot
// say, the file counts as under its path.
Whereabouts WhereaboutsOf(const DriveSlot& slot) {
  struct stat opened;
  if (fstat(fileno(slot.file), &opened) != 0) return Whereabouts::kUnderItsPath;
  if (opened.st_nlink == 0) return Whereabouts::kDeleted;
  struct stat named;
  if (stat(slot.path.c_str(), &named) != 0)
    return errno == ENOENT || errno == ENOTDIR ? Whereabouts::kElsewhere : Whereabouts::kUnderItsPath;
  const bool same = named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
  return same ? Whereabouts::kUnderItsPath : Whereabouts::kElsewhere;
}

// Says once per insertion that the drive's file has left its path. The drive goes on with the
// open file either way: the guest's volume stays whole while it is inserted.
void SayIfGone(int drive) {
  DriveSlot& slot = Slot(drive);
  if (slot.gone_said) return;
  const Whereabouts where = WhereaboutsOf(slot);
  if (where == Whereabouts::kUnderItsPath) return;
  slot.gone_said = true;
  const std::string in_drive = "in drive " + std::to_string(drive);
  if (where == Whereabouts::kDeleted)
    SayOfImage(slot.path, in_drive + " has been deleted: what the Mac writes to it is lost once it leaves the drive");
  else
    SayOfImage(slot.path, in_drive + " has been moved or replaced: the Mac goes on with the file it was given");
}

enum class Transfer { kRead, kWrite };

// Says the first read and the first write of the drive's image that the host refuses.
void SayFailure(int drive, Transfer kind, const std::string& why) {
  DriveSlot& slot = Slot(drive);
  bool& said = kind == Transfer::kRead ? slot.read_failure_said : slot.write_failure_said;
  if (said) return;
  said = true;
  SayOfImage(slot.path, std::string("could not be ") + (kind == Transfer::kRead ? "read: " : "written: ") + why);
}

std::string HostReason(int error) { return error ? ErrorText(error) : "the host moved fewer bytes than asked"; }

// A read that met the end of the file: the image has become shorter since it was inserted.
std::string ShortFileReason(std::FILE* file) {
  struct stat now;
  if (fstat(fileno(file), &now) != 0) return HostReason(errno);
  return "it holds only " + std::to_string(static_cast<uintmax_t>(now.st_size)) + " bytes now";
}

}  // namespace

int IsValidDrive(int drive) { return drive >= 1 && drive <= kDriveCount ? 1 : 0; }

bool OpenDiskImage(int drive, const std::string& path) {
  if (!IsValidDrive(drive)) return false;
  if (Slot(drive).file) {
    std::fprintf(stderr, "Kelb: There already is a disk in drive %d: %s is not inserted.\n", drive,
                 QuotedPath(path).c_str());
    return false;
  }
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!AcceptableImageFile(path, status, ec)) return false;
  bool write_protected = true;
  std::FILE* file = OpenImageStream(path, status, write_protected);
  if (!file) return false;
  // Two streams on one file would each write over what the other drive's guest volume holds. A
  // lock would refuse the second too, but this says which drive has it.
  if (const int other = DriveHolding(file)) {
    std::fclose(file);
    SayOfImage(path, "is already in drive " + std::to_string(other));
    return false;
  }
  if (!LockImage(file, path, write_protected)) {
    std::fclose(file);
    return false;
  }
  std::setvbuf(file, nullptr, _IONBF, 0);
  if (write_protected)
    SayOfImage(path, "is read-only: drive " + std::to_string(drive) + " holds it write-protected");
  Slot(drive) = {file, write_protected, path, false, false, false};
  g_loaded[static_cast<size_t>(drive - 1)] = true;
  return true;
}

void CloseDiskImage(int drive) {
  if (!IsValidDrive(drive)) return;
  DriveSlot& slot = Slot(drive);
  g_loaded[static_cast<size_t>(drive - 1)] = false;
  if (slot.file) SayIfGone(drive);
  if (slot.file && std::fclose(slot.file) != 0)
    SayOfImage(slot.path, "could not be closed: " + ErrorText(errno));
  slot = {};
}

void CloseAllDiskImages() {
  for (int drive = 1; drive <= kDriveCount; ++drive) CloseDiskImage(drive);
}

bool DiskImageLoaded(int drive) { return IsValidDrive(drive) && g_loaded[static_cast<size_t>(drive - 1)].load(); }

bool DiskImageWriteProtected(int drive) { return IsValidDrive(drive) && Slot(drive).write_protected; }

const std::string& DiskImagePath(int drive) {
  static const std::string kNone;
  return IsValidDrive(drive) ? Slot(drive).path : kNone;
}

size_t ReadDiskImage(int drive, uint32_t position, uint8_t* data, size_t count) {
  if (!DiskImageLoaded(drive) || count == 0) return 0;
  std::FILE* file = Slot(drive).file;
  errno = 0;
  if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0) {
    SayFailure(drive, Transfer::kRead, HostReason(errno));
    return 0;
  }
  const size_t moved = std::fread(data, 1, count, file);
  if (moved != count) SayFailure(drive, Transfer::kRead, std::ferror(file) ? HostReason(errno) : ShortFileReason(file));
  std::clearerr(file);
  return moved;
}

size_t WriteDiskImage(int drive, uint32_t position, const uint8_t* data, size_t count) {
  if (!DiskImageLoaded(drive) || DiskImageWriteProtected(drive) || count == 0) return 0;
  SayIfGone(drive);
  std::FILE* file = Slot(drive).file;
  errno = 0;
  if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0) {
    SayFailure(drive, Transfer::kWrite, HostReason(errno));
    return 0;
  }
  const size_t moved = std::fwrite(data, 1, count, file);
  int error = moved == count ? 0 : errno;
  const bool flushed = std::fflush(file) == 0;
  if (!flushed && error == 0) error = errno;
  if (moved != count || !flushed) SayFailure(drive, Transfer::kWrite, HostReason(error));
  std::clearerr(file);
  return flushed ? moved : 0;
}
