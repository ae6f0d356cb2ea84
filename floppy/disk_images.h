// The image files behind the four floppy drives: raw 800 KB disks, the disk's bytes in order
// with no header. Every write goes straight to the file, so nothing waits in a buffer when the
// program ends, whichever way it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t kDiskImageBytes = 819200;
constexpr int kDriveCount = 4;

// 1 for the drive numbers 1 to 4, else 0.
int IsValidDrive(int drive);

// Opens the image for the drive. Refuses, with a message on the error stream that names the file
// and says why, a drive that already holds an image, a file that is already open in another drive
// (by any path: a link, or the name it was renamed to), a path that is not a regular file, a file
// that is not exactly 819200 bytes long, a file that cannot be opened for reading and a file that
// another program holds. A file that cannot be written (no write permission, or no write bit set
// at all) is opened write-protected, with a notice. Returns true when the drive now holds the
// image, which it holds against other programs until it is closed: a writable image alone, a
// write-protected one shared with those that only read it.
bool OpenDiskImage(int drive, const std::string& path);
void CloseDiskImage(int drive);
void CloseAllDiskImages();

// Safe to call from an interrupt handler: it only reads a flag.
bool DiskImageLoaded(int drive);
bool DiskImageWriteProtected(int drive);
const std::string& DiskImagePath(int drive);

// Moves count bytes between the image and the host memory at the position (which with count
// lies inside the disk) and returns the number of bytes moved: fewer when the file has become
// shorter or the host reports an error. The first such failure of each kind (read, write) is
// reported on the error stream with the host's reason, once per insertion. So is an image whose
// file has left its path (deleted, moved or replaced), at its next write or when it is closed;
// the drive goes on with the open file.
size_t ReadDiskImage(int drive, uint32_t position, uint8_t* data, size_t count);
size_t WriteDiskImage(int drive, uint32_t position, const uint8_t* data, size_t count);
