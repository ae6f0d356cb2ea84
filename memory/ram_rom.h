// Guest RAM and the ROM image: the two blocks of host memory behind the guest's memory map.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kRomSize = 0x20000;

extern uint8_t* RamBase;
extern uint32_t RamSize;
extern uint8_t ConfiguredRamSize;
extern uint8_t RomImage[kRomSize];

// Where RamInit gets its zero-filled block; tests replace it to simulate a host short of memory.
using RamAllocatorFn = void* (*)(size_t size);
extern RamAllocatorFn RamAllocator;

int RamInit();
void RamReset();
uint8_t* RamHostAddress(uint32_t offset);
int RomLoad();
void RomReset();
