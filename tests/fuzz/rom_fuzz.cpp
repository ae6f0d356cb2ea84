// The ROM loader on any file: a file of at least 128 KB replaces the image with its first 128 KB,
// byte for byte, and the result says whether its first long word names a known ROM; a shorter
// file leaves the image as it was and is refused.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "memory/memory.h"
#include "memory/ram_rom.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool KnownRom(uint32_t first_long) {
  return first_long == 0x4D1EEEE1 || first_long == 0x4D1EEAE1 || first_long == 0x4D1F8172;
}

// The loader's messages, which would fill the fuzzer's output, go nowhere.
int LoadQuietly(const std::string& path) {
  static const int nowhere = [] {
    std::FILE* null = std::fopen("/dev/null", "w");
    return null ? fileno(null) : -1;
  }();
  std::fflush(stderr);
  const int saved = dup(2);
  if (nowhere >= 0) dup2(nowhere, 2);
  const int result = RomLoad(path);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("rom", 0);
  FUZZ_CHECK(fd >= 0);
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    FUZZ_CHECK(n > 0);
    done += static_cast<size_t>(n);
  }
  static uint8_t before[kRomSize];  // what the image held before the load
  std::memset(before, 0xA5, kRomSize);
  std::memcpy(RomImage, before, kRomSize);
  const int result = LoadQuietly("/proc/self/fd/" + std::to_string(fd));
  close(fd);

  if (size >= kRomSize) {
    FUZZ_CHECK(std::memcmp(RomImage, data, kRomSize) == 0);
    FUZZ_CHECK(result == (KnownRom(LoadBig32(data)) ? 0 : 1));
  } else {
    FUZZ_CHECK(result == 1);
    FUZZ_CHECK(std::memcmp(RomImage, before, kRomSize) == 0);
  }
  return 0;
}
