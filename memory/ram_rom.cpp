// Guest RAM with its fall-back to smaller sizes, and the ROM image with its identification.
#include "memory/ram_rom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "memory/memory.h"

uint8_t* RamBase;
uint32_t RamSize;
alignas(8) uint8_t RomImage[kRomSize];

namespace {

void* ZeroFilledBlock(size_t size) { return std::calloc(1, size); }

struct RamChoice {
  uint8_t megabytes;
  uint32_t bytes;
  uint8_t fallback;  // the size tried next, 0 for none
  const char* failure;
};

const RamChoice kRamChoices[] = {
    {4, 0x400000, 2,
     "Kelb: Sorry, there is not enough memory available to allocate 4Mb of RAM for the emulated Mac. "
     "2Mb of RAM will be allocated instead.\n"},
    {2, 0x200000, 1,
     "Kelb: Sorry, there is not enough memory available to allocate 2Mb of RAM for the emulated Mac. "
     "1Mb of RAM will be allocated instead.\n"},
    {1, 0x100000, 0, "Kelb: Sorry, there is not enough memory available to allocate 1Mb of RAM for the emulated Mac.\n"},
};

const RamChoice* ChoiceFor(uint8_t megabytes) {
  for (const RamChoice& choice : kRamChoices)
    if (choice.megabytes == megabytes) return &choice;
  return nullptr;
}

struct RomVersion {
  uint32_t checksum;
  const char* message;
};

const RomVersion kRomVersions[] = {
    {0x4D1EEEE1, "Kelb: Kelb.ROM loaded successfully, Mac Plus ROM v 1, 'Lonely Hearts'.\n"},
    {0x4D1EEAE1, "Kelb: Kelb.ROM loaded successfully, Mac Plus ROM v 2, 'Lonely Heifers'.\n"},
    {0x4D1F8172, "Kelb: Kelb.ROM loaded successfully, Mac Plus ROM v 3, 'Loud Harmonicas'.\n"},
};

// Opens the file for reading when it is a regular file; otherwise -1, with the reason in why,
// or with why empty when nothing of that name exists. Opened without waiting, so that a pipe
// or a device under the name cannot hold the program up.
int OpenRegularFile(const std::string& name, std::string& why) {
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) why = std::strerror(errno);
    return -1;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) why = std::strerror(errno);
  else if (S_ISDIR(status.st_mode)) why = "a directory";
  else if (!S_ISREG(status.st_mode)) why = "not a regular file";
  else return fd;
  close(fd);
  return -1;
}

// Reads until the buffer is full or the file ends; a read error ends it too and is kept.
size_t ReadFully(int fd, uint8_t* buffer, size_t size, int& error) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

}  // namespace

RamAllocatorFn RamAllocator = ZeroFilledBlock;
std::string (*RomNotFoundNote)(const std::string& path) = nullptr;

int RamInit(uint8_t megabytes) {
  if (RamBase) return 0;  // allocated once, by the first init
  for (const RamChoice* choice = ChoiceFor(megabytes); choice;) {
    if (void* block = RamAllocator(choice->bytes)) {
      RamBase = static_cast<uint8_t*>(block);
      RamSize = choice->bytes;
      break;
    }
    std::fputs(choice->failure, stderr);
    choice = choice->fallback ? ChoiceFor(choice->fallback) : nullptr;
  }
  return RamBase ? 0 : 1;
}

void RamReset() {}

uint8_t* RamHostAddress(uint32_t offset) { return RamBase + (offset & ~1u); }

namespace {

void SayNotFound(const std::string& path) {
  std::fputs("Kelb: The Kelb.ROM could not be found.\n", stderr);
  if (RomNotFoundNote) std::fprintf(stderr, "%s\n", RomNotFoundNote(path).c_str());
}

// The file the image is read from: the configured path, or "Kelb.ROM" in the current folder
// when the path names nothing. A name that is there but is no readable regular file is named
// with the reason, and the next one is tried.
int OpenRomFile(const std::string& path, std::string& opened) {
  const std::string fallback = "Kelb.ROM";
  for (const std::string* name : {&path, &fallback}) {
    if (name->empty() || (name == &fallback && path == fallback)) continue;
    std::string why;
    const int fd = OpenRegularFile(*name, why);
    opened = *name;
    if (fd >= 0) return fd;
    if (!why.empty()) std::fprintf(stderr, "Kelb: %s cannot be read as a ROM image (%s).\n", name->c_str(), why.c_str());
    else if (name == &fallback || path == fallback) SayNotFound(path);
  }
  return -1;
}

}  // namespace

int RomLoad(const std::string& path) {
  std::string name;
  const int fd = OpenRomFile(path, name);
  if (fd < 0) return 1;
  std::fputs("Kelb: Loading Kelb.ROM...\n", stderr);
  // Read aside first: the processor may be fetching from the image, so only a complete image
  // replaces it. A longer file (a ROM dumped or padded to a larger size) gives its first 128 KB.
  static uint8_t incoming[kRomSize];
  int error = 0;
  const size_t got = ReadFully(fd, incoming, sizeof incoming, error);
  close(fd);
  if (error != 0) {
    std::fprintf(stderr, "Kelb: %s cannot be read as a ROM image (%s).\n", name.c_str(), std::strerror(error));
    return 1;
  }
  if (got != kRomSize) {
    std::fputs("Kelb: Sorry, the Kelb.ROM is not 128 KB.\n", stderr);
    return 1;
  }
  std::memcpy(RomImage, incoming, kRomSize);
  const uint32_t checksum = LoadBig32(RomImage);
  for (const RomVersion& version : kRomVersions) {
    if (version.checksum == checksum) {
      std::fputs(version.message, stderr);
      return 0;
    }
  }
  std::fputs("Kelb: Kelb.ROM loaded successfully, but we don't support this ROM yet.\n", stderr);
  return 1;
}

void RomReset(uint32_t floppy_driver_patched, const std::string& path) {
  if (floppy_driver_patched == 1) RomLoad(path);
}
