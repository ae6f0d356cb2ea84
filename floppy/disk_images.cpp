// The image files of the four drives. Each open image is an unbuffered stream, so that every
// write reaches the file at once and a read always sees what the file holds.
#include "floppy/disk_images.h"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

struct DriveSlot {
  std::FILE* file = nullptr;
  bool write_protected = false;
  std::string path;
  // Whether a read or a write that the host refused has been reported since the insertion: the
  // first is, the rest of that kind would only repeat it sector by sector.
  bool read_failure_said = false;
  bool write_failure_said = false;
};

std::array<DriveSlot, kDriveCount> g_slots;
// Whether each slot holds a file, for the readers at interrupt time.
std::array<std::atomic<bool>, kDriveCount> g_loaded;

DriveSlot& Slot(int drive) { return g_slots[static_cast<size_t>(drive - 1)]; }

void Refuse(const std::string& path, const char* why) {
  std::fprintf(stderr, "Kelb: The disk image %s %s.\n", path.c_str(), why);
}

void RefuseOpen(const std::string& path, int error) {
  std::fprintf(stderr, "Kelb: The disk image %s could not be opened: %s.\n", path.c_str(), std::strerror(error));
}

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
    Refuse(path, "is a directory, not a file");
    return false;
  }
  if (!fs::is_regular_file(status)) {
    Refuse(path, "is not a regular file");
    return false;
  }
  std::error_code size_ec;
  const uintmax_t size = fs::file_size(path, size_ec);
  if (size_ec) {
    RefuseOpen(path, size_ec.value());
    return false;
  }
  if (size != kDiskImageBytes) {
    std::fprintf(stderr, "Kelb: The disk image %s is not an 800 KB disk: it holds %ju bytes, not %u.\n", path.c_str(),
                 size, static_cast<unsigned>(kDiskImageBytes));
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
// without any write bit counts as locked, even where the host would let us write it.
std::FILE* OpenImageStream(const std::string& path, const fs::file_status& status, bool& write_protected) {
  constexpr fs::perms kAnyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  write_protected = true;
  if (AnyOf(status.permissions(), kAnyWrite)) {
    if (std::FILE* file = std::fopen(path.c_str(), "rb+")) {
      write_protected = false;
      return file;
    }
    if (errno != EACCES && errno != EPERM && errno != EROFS) {
      RefuseOpen(path, errno);
      return nullptr;
    }
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) RefuseOpen(path, errno);
  return file;
}

enum class Transfer { kRead, kWrite };

// Says the first read and the first write of the drive's image that the host refuses.
void SayFailure(int drive, Transfer kind, const std::string& why) {
  DriveSlot& slot = Slot(drive);
  bool& said = kind == Transfer::kRead ? slot.read_failure_said : slot.write_failure_said;
  if (said) return;
  said = true;
  std::fprintf(stderr, "Kelb: The disk image %s could not be %s: %s.\n", slot.path.c_str(),
               kind == Transfer::kRead ? "read" : "written", why.c_str());
}

std::string HostReason(int error) { return error ? std::strerror(error) : "the host moved fewer bytes than asked"; }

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
    std::fprintf(stderr, "Kelb: There already is a disk in drive %d: %s is not inserted.\n", drive, path.c_str());
    return false;
  }
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!AcceptableImageFile(path, status, ec)) return false;
  bool write_protected = true;
  std::FILE* file = OpenImageStream(path, status, write_protected);
  if (!file) return false;
  // Two streams on one file would each write over what the other drive's guest volume holds.
  if (const int other = DriveHolding(file)) {
    std::fclose(file);
    std::fprintf(stderr, "Kelb: The disk image %s is already in drive %d.\n", path.c_str(), other);
    return false;
  }
  std::setvbuf(file, nullptr, _IONBF, 0);
  if (write_protected)
    std::fprintf(stderr, "Kelb: The disk image %s is read-only: drive %d holds it write-protected.\n", path.c_str(),
                 drive);
  Slot(drive) = {file, write_protected, path, false, false};
  g_loaded[static_cast<size_t>(drive - 1)] = true;
  return true;
}

void CloseDiskImage(int drive) {
  if (!IsValidDrive(drive)) return;
  DriveSlot& slot = Slot(drive);
  g_loaded[static_cast<size_t>(drive - 1)] = false;
  if (slot.file && std::fclose(slot.file) != 0)
    std::fprintf(stderr, "Kelb: The disk image %s could not be closed: %s.\n", slot.path.c_str(), std::strerror(errno));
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
