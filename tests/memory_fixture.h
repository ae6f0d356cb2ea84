// The Macintosh Plus memory map over a test's own RAM block and a ROM image with a known
// pattern, built over the processor bench; everything it changes is put back when it goes away.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "cpu_bench.h"
#include "memory/io_decoder.h"
#include "memory/memory.h"
#include "memory/ram_rom.h"

// Distinct byte patterns for RAM and ROM, so a read shows which block and which offset
// answered; the RAM pattern also differs between the 1 MB mirrors of 4 MB of RAM.
inline uint8_t RamPattern(uint32_t offset) {
  return static_cast<uint8_t>(offset ^ (offset >> 8) * 3 ^ (offset >> 16) * 0x45 ^ 0x5A);
}
inline uint8_t RomPattern(uint32_t offset) {
  return static_cast<uint8_t>(offset * 5 ^ (offset >> 8) * 0x1D ^ (offset >> 16) * 0x71 ^ 0xC3);
}

class MacMemory {
 public:
  // The block is exactly ram_size bytes, so that the sanitizer sees any access past its end.
  explicit MacMemory(uint32_t ram_size)
      : ram_(new uint8_t[ram_size]), saved_ram_base_(RamBase), saved_ram_size_(RamSize),
        saved_rom_(RomImage, RomImage + kRomSize) {
    RamBase = ram_.get();
    RamSize = ram_size;
    FillPatterns();
    MemoryInit();
    bench_.SetPC(CpuBench::kCodeOrigin);
  }

  ~MacMemory() {
    RestoreIoDevices();
    std::memcpy(RomImage, saved_rom_.data(), kRomSize);
    RamBase = saved_ram_base_;
    RamSize = saved_ram_size_;
    // Back to the bench's flat map, so nothing points into the freed block.
    MemoryInit();
    MapBanks(NormalMap, &RamBank, 0, 256);
    SetOverlay(0);
    bench_.SetPC(CpuBench::kCodeOrigin);
  }

  MacMemory(const MacMemory&) = delete;
  MacMemory& operator=(const MacMemory&) = delete;

  void FillPatterns() {
    for (uint32_t i = 0; i < RamSize; ++i) ram_[i] = RamPattern(i);
    for (uint32_t i = 0; i < kRomSize; ++i) RomImage[i] = RomPattern(i);
  }

  // Vector v of the table in this RAM points at a STOP at 0x400 + 4v, as on the bench.
  void InstallVectorStops() {
    for (uint32_t vector = 0; vector < 256; ++vector) {
      StoreBig32(ram_.get() + vector * 4, CpuBench::kVectorStops + vector * 4);
      StoreBig16(ram_.get() + CpuBench::kVectorStops + vector * 4, 0x4E72);
      StoreBig16(ram_.get() + CpuBench::kVectorStops + vector * 4 + 2, 0x2700);
    }
  }

  uint8_t* ram() { return ram_.get(); }
  CpuBench& bench() { return bench_; }

 private:
  CpuBench bench_;  // first: its constructor replaces the maps, which this object then rebuilds
  std::unique_ptr<uint8_t[]> ram_;
  uint8_t* saved_ram_base_;
  uint32_t saved_ram_size_;
  std::vector<uint8_t> saved_rom_;
};
