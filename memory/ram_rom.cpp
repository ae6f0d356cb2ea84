// Guest RAM with its fall-back to smaller sizes, and the ROM image with its identification.
#include "memory/ram_rom.h"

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

}  // namespace

RamAllocatorFn RamAllocator = ZeroFilledBlock;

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

int RomLoad(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) file = std::fopen("Kelb.ROM", "rb");
  if (!file) {
    std::fputs("Kelb: The Kelb.ROM could not be found.\n", stderr);
    return 1;
  }
  std::fputs("Kelb: Loading Kelb.ROM...\n", stderr);
  // Read aside first: the processor may be fetching from the image, so only a complete image
  // replaces it.
  static uint8_t incoming[kRomSize];
  const size_t got = std::fread(incoming, 1, kRomSize, file);
  std::fclose(file);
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
