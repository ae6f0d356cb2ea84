// Guest RAM and the ROM image: the two blocks of host memory behind the guest's memory map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t kRomSize = 0x20000;

extern uint8_t* RamBase;
extern uint32_t RamSize;
extern uint8_t RomImage[kRomSize];

// Where RamInit gets its zero-filled block; tests replace it to simulate a host short of memory.
using RamAllocatorFn = void* (*)(size_t size);
extern RamAllocatorFn RamAllocator;

// Allocates guest RAM once, in the size asked for (1, 2 or 4 MB) or, when the host is short of
// memory, the next smaller one; the setting itself is left as the user chose it.
int RamInit(uint8_t megabytes);
void RamReset();
uint8_t* RamHostAddress(uint32_t offset);
// Loads the image from the path, or from "Kelb.ROM" when the path cannot be opened: the file's
// first 128 KB, so a file shorter than that is refused and a longer one gives its beginning.
int RomLoad(const std::string& path);
// The line that follows the not-found message: where the loader looked and what it needs. Set
// at start-up by the shell, which knows the settings' file and the folder; none when null.
extern std::string (*RomNotFoundNote)(const std::string& path);
// A reset after the floppy driver was patched into the image loads it afresh.
void RomReset(uint32_t floppy_driver_patched, const std::string& path);
