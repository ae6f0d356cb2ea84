// The guest address space through the two bank tables: which bank and which byte answers every
// kind of address, mirrors, writes, block ends, and the monitor's side-effect-free reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "memory_fixture.h"

namespace {

// Compares what the guest's read, write, peek and host-address helpers do with a small independent
// model of the memory map. Tables of cases pair a guest address with the block and offset that
// should answer. ViewOf and Expected then compute the value straight from RamBase and RomImage,
// without going through the bank tables. Every test first builds a MacMemory, which fills both
// blocks with patterns and leaves the overlay on, and only then sets the overlay and ROM lines it
// needs. These lines, the two tables and the blocks are globals shared with the helpers, so the
// order of these steps decides what a test sees.
constexpr uint32_t k1MB = 0x100000;
constexpr uint32_t k4MB = 0x400000;

// kRam and kOverlayRam are the same host block. They differ only in where an access wraps: at
// RamSize for kRam, at 1 MB for the overlay's window.
enum class Source { kRam, kOverlayRam, kRom, kNothing };

// The block behind a source and the mask through which bytes past its end wrap.
struct View {
  const uint8_t* block;
  // Works as a wrap only because each block length used here is a power of two, so that length
  // minus one has all its low bits set.
  uint32_t mask;
};

// Reads RamBase and RamSize at the moment of the call, so a View is good only while the MacMemory
// that set them is alive.
View ViewOf(Source source) {
  switch (source) {
    case Source::kRam: return {RamBase, RamSize - 1};
    // Fixed at 1 MB whatever RamSize is: with 4 MB of RAM, a long at 0x6FFFFE takes its last two
    // bytes from offsets 0 and 1, not from 0x100000.
    case Source::kOverlayRam: return {RamBase, 0xFFFFF};
    case Source::kRom: return {RomImage, kRomSize - 1};
    case Source::kNothing: break;
  }
  return {nullptr, 0};
}

// Builds the big-endian value byte by byte, masking each offset on its own, so an access over the
// block's end continues at its start. With the untouched ROM pattern, offset 0 and 4 bytes give
// C3, C6, C9, CC, hence 0xC3C6C9CC. It reads the block as it is now, so after a write it returns
// the written bytes.
uint32_t Expected(Source source, uint32_t offset, int bytes) {
  // Must come before the view is used, since kNothing has a null block.
  if (source == Source::kNothing) return 0;
  const View view = ViewOf(source);
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | view.block[(offset + static_cast<uint32_t>(i)) & view.mask];
  return value;
}

struct ReadCase {
  uint32_t ram_size;
  bool overlay;
  uint32_t address;
  Source source;
  uint32_t offset;  // in the source's block
};

// Offsets are the address cut to its low 24 bits, less the window's start, wrapped to the block:
// 0x12345678 becomes 0x345678 in 4 MB of RAM, and 0x4FFFFE becomes 0xFFFFE and then 0x1FFFE in the
// ROM. Each row is read as a byte, a word and a long, so rows ending in D, E or F also cover the
// wrap and the crossing into the next page.
const ReadCase kReadCases[] = {
    // The overlay: the ROM at 0 (the reset vectors), repeated every 128 KB, and RAM at 0x600000.
    {k1MB, true, 0x000000, Source::kRom, 0x00000},
    {k1MB, true, 0x000004, Source::kRom, 0x00004},
    {k1MB, true, 0x020000, Source::kRom, 0x00000},
    {k1MB, true, 0x01FFFF, Source::kRom, 0x1FFFF},
    {k1MB, true, 0x0FFFFD, Source::kRom, 0x1FFFD},
    {k1MB, true, 0xAB020000, Source::kRom, 0x00000},
    {k1MB, true, 0x100000, Source::kNothing, 0},
    {k1MB, true, 0x3FFFFF, Source::kNothing, 0},
    {k1MB, true, 0x400000, Source::kRom, 0x00000},
    {k1MB, true, 0x600010, Source::kOverlayRam, 0x10},
    {k1MB, true, 0x6FFFFF, Source::kOverlayRam, 0xFFFFF},
    {k4MB, true, 0x6FFFFE, Source::kOverlayRam, 0xFFFFE},
    {k4MB, true, 0x700000, Source::kNothing, 0},
    {k1MB, true, 0x580000, Source::kNothing, 0},
    {k1MB, true, 0xEFE1FF, Source::kNothing, 0},
    // The normal map: RAM repeats every RamSize bytes across its 4 MB.
    {k1MB, false, 0x000000, Source::kRam, 0x00000},
    {k1MB, false, 0x000010, Source::kRam, 0x00010},
    {k1MB, false, 0x100010, Source::kRam, 0x00010},
    {k1MB, false, 0x200010, Source::kRam, 0x00010},
    {k1MB, false, 0x300010, Source::kRam, 0x00010},
    {k1MB, false, 0x0FFFFF, Source::kRam, 0xFFFFF},
    {k1MB, false, 0x3FFFFE, Source::kRam, 0xFFFFE},
    {k4MB, false, 0x000010, Source::kRam, 0x000010},
    {k4MB, false, 0x100010, Source::kRam, 0x100010},
    {k4MB, false, 0x200010, Source::kRam, 0x200010},
    {k4MB, false, 0x300010, Source::kRam, 0x300010},
    {k4MB, false, 0x3FFFFD, Source::kRam, 0x3FFFFD},
    {k4MB, false, 0x3FFFFF, Source::kRam, 0x3FFFFF},
    {k4MB, false, 0x12345678, Source::kRam, 0x345678},
    // The ROM repeats every 128 KB across its window, in every 16 MB window.
    {k1MB, false, 0x400000, Source::kRom, 0x00000},
    {k1MB, false, 0x420000, Source::kRom, 0x00000},
    {k1MB, false, 0x4E0000, Source::kRom, 0x00000},
    {k1MB, false, 0x01400000, Source::kRom, 0x00000},
    {k1MB, false, 0xFF4E1234, Source::kRom, 0x01234},
    {k1MB, false, 0x41FFFF, Source::kRom, 0x1FFFF},
    {k1MB, false, 0x4FFFFE, Source::kRom, 0x1FFFE},
    // Unmapped: 0 for every size, even where the last bytes fall into a mapped page.
    {k1MB, false, 0x500000, Source::kNothing, 0},
    {k1MB, false, 0x57FFFF, Source::kNothing, 0},
    {k1MB, false, 0x600010, Source::kNothing, 0},
    {k1MB, false, 0x7FFFFF, Source::kNothing, 0},
    {k1MB, false, 0xE00000, Source::kNothing, 0},
    {k1MB, false, 0xF00000, Source::kNothing, 0},
    {k1MB, false, 0xFEFFFF, Source::kNothing, 0},
    // Device areas: registers that read 0 (the SCC's data register among them, since its
    // control registers read the transmit-buffer-empty bit).
    {k1MB, false, 0x580000, Source::kNothing, 0},
    {k1MB, false, 0x9FFFFC, Source::kNothing, 0},
    {k1MB, false, 0xBFFFF9, Source::kNothing, 0},
    {k1MB, false, 0xDFE1FF, Source::kNothing, 0},
    {k1MB, false, 0xEFE1FF, Source::kNothing, 0},  // the VIA has no register at an odd offset
    {k1MB, false, 0xFF0000, Source::kNothing, 0},
};

TEST(MemoryMapTest, EveryAddressReadsFromItsBankAndOffset) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(testing::Message() << std::hex << "address 0x" << c.address << " overlay " << c.overlay
                                    << " RAM 0x" << c.ram_size);
    MacMemory memory(c.ram_size);
    // Has to follow the MacMemory, because MemoryInit in its constructor turns the overlay on.
    SetOverlay(c.overlay ? 1 : 0);
    EXPECT_EQ(ReadByte(c.address), Expected(c.source, c.offset, 1));
    EXPECT_EQ(ReadWord(c.address), Expected(c.source, c.offset, 2));
    EXPECT_EQ(ReadLong(c.address), Expected(c.source, c.offset, 4));
    // The peeks must agree with the ordinary reads for each row, so the rows for device areas are
    // limited to registers that read 0.
    EXPECT_EQ(PeekByte(c.address), Expected(c.source, c.offset, 1));
    EXPECT_EQ(PeekWord(c.address), Expected(c.source, c.offset, 2));
    EXPECT_EQ(PeekLong(c.address), Expected(c.source, c.offset, 4));
    // An address with no block behind it is expected to give RamBase rather than null, so a caller
    // cannot tell it from offset 0 of RAM by the pointer alone.
    const uint8_t* host = c.source == Source::kNothing ? RamBase : ViewOf(c.source).block + c.offset;
    EXPECT_EQ(HostAddressOf(c.address), host);
  }
}

// The bank records themselves, past the block's end: the missing bytes wrap to the start.
TEST(MemoryMapTest, BankRecordsWrapAtTheEndOfTheirBlock) {
  struct WrapCase {
    const MemoryBank* bank;
    uint32_t address;
    Source source;
    uint32_t offset;
  };
  // The overlay stays on here, which does not matter: the records are called directly, so neither
  // table nor the helpers take part.
  MacMemory memory(k1MB);
  const WrapCase cases[] = {
      {&RamBank, k1MB - 1, Source::kRam, k1MB - 1},
      {&RamBank, k1MB - 3, Source::kRam, k1MB - 3},
      {&OverlayRamBank, 0x6FFFFF, Source::kOverlayRam, 0xFFFFF},
      {&RomBank, 0x41FFFF, Source::kRom, 0x1FFFF},
      {&RomBank, 0x4FFFFE, Source::kRom, 0x1FFFE},
      {&OverlayRomBank, 0x01FFFF, Source::kRom, 0x1FFFF},
  };
  // The cases share one memory and see each other's writes. The first puts 11 at 0xFFFFF and 22 33
  // 44 at 0 to 2, so the long at 0xFFFFD in the second ends in 11 22. This is why the expected
  // values are taken from the block anew in each round instead of from the pattern.
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "address 0x" << c.address);
    EXPECT_EQ(c.bank->ReadLong(c.address), Expected(c.source, c.offset, 4));
    EXPECT_EQ(c.bank->ReadWord(c.address), Expected(c.source, c.offset, 2));
    // Without this the RomBank rows could not read back 0x11223344; it is cleared again at once so
    // that the flag is set only around the write.
    SetRomWritable(1);
    c.bank->WriteLong(c.address, 0x11223344);
    SetRomWritable(0);
    const uint32_t written = c.bank == &OverlayRomBank ? Expected(c.source, c.offset, 4) : 0x11223344u;
    EXPECT_EQ(c.bank->ReadLong(c.address), written);
  }
}

struct WriteCase {
  uint32_t ram_size;
  bool overlay;
  bool rom_writable;
  uint32_t address;
  // kNothing means that both blocks must stay as they were, whether the address is unmapped, a
  // device or protected ROM.
  Source target;
  uint32_t offset;
};

const WriteCase kWriteCases[] = {
    {k1MB, false, false, 0x000010, Source::kRam, 0x10},
    {k1MB, false, false, 0x300010, Source::kRam, 0x10},
    {k4MB, false, false, 0x300010, Source::kRam, 0x300010},
    {k4MB, false, false, 0x3FFFFF, Source::kRam, 0x3FFFFF},
    {k1MB, false, false, 0x0FFFFE, Source::kRam, 0xFFFFE},
    {k1MB, false, false, 0x0FFFFD, Source::kRam, 0xFFFFD},
    // RAM through the overlay's window, the same bytes as at 0 without it.
    {k1MB, true, false, 0x600010, Source::kOverlayRam, 0x10},
    {k1MB, true, false, 0x6FFFFF, Source::kOverlayRam, 0xFFFFF},
    {k4MB, true, false, 0x6FFFFF, Source::kOverlayRam, 0xFFFFF},
    // The overlay ROM never changes; the normal ROM bank only while the ROM is writable.
    {k1MB, true, false, 0x000000, Source::kNothing, 0},
    {k1MB, true, true, 0x000000, Source::kNothing, 0},
    {k1MB, true, true, 0x01FFFF, Source::kNothing, 0},
    {k1MB, false, false, 0x400000, Source::kNothing, 0},
    {k1MB, false, true, 0x400000, Source::kRom, 0x00000},
    {k1MB, true, true, 0x400010, Source::kRom, 0x00010},
    {k1MB, false, true, 0x41FFFF, Source::kRom, 0x1FFFF},
    {k1MB, false, true, 0x4FFFFE, Source::kRom, 0x1FFFE},
    {k1MB, false, true, 0x01400000, Source::kRom, 0x00000},
    // Unmapped and device addresses change neither block.
    {k1MB, true, true, 0x100000, Source::kNothing, 0},
    {k1MB, false, true, 0x500000, Source::kNothing, 0},
    {k1MB, false, true, 0x57FFFE, Source::kNothing, 0},
    {k1MB, false, true, 0x600010, Source::kNothing, 0},
    {k1MB, false, true, 0x700000, Source::kNothing, 0},
    {k1MB, false, true, 0xE00000, Source::kNothing, 0},
    {k1MB, false, true, 0xF00000, Source::kNothing, 0},
    {k1MB, false, true, 0x580000, Source::kNothing, 0},
    {k1MB, false, true, 0xBFFFF9, Source::kNothing, 0},
    {k1MB, false, true, 0xEFE1FE, Source::kNothing, 0},
    {k1MB, false, true, 0xFF0000, Source::kNothing, 0},
};

// Hands the whole value to the narrow helpers too, which are to store its low end: of 0xA1B2C3D4 a
// word write leaves C3 D4 and a byte write D4.
void WriteOfSize(int bytes, uint32_t address, uint32_t value) {
  if (bytes == 1) WriteByte(address, value);
  else if (bytes == 2) WriteWord(address, value);
  else WriteLong(address, value);
}

TEST(MemoryMapTest, WritesChangeOnlyTheirTargetBytes) {
  constexpr uint32_t kValue = 0xA1B2C3D4;
  for (const WriteCase& c : kWriteCases) {
    MacMemory memory(c.ram_size);
    for (int bytes : {1, 2, 4}) {
      SCOPED_TRACE(testing::Message() << std::hex << "address 0x" << c.address << " size " << bytes);
      // The write of the previous size changed the blocks, so the patterns are laid down again
      // before the copies below are taken.
      memory.FillPatterns();
      SetOverlay(c.overlay ? 1 : 0);
      SetRomWritable(c.rom_writable ? 1 : 0);
      // Copies of both whole blocks, edited below into the expected result. Comparing all of RAM
      // and ROM also catches a stray byte far from the target.
      std::vector<uint8_t> ram(RamBase, RamBase + RamSize);
      std::vector<uint8_t> rom(RomImage, RomImage + kRomSize);
      if (c.target != Source::kNothing) {
        std::vector<uint8_t>& block = c.target == Source::kRom ? rom : ram;
        const uint32_t mask = ViewOf(c.target).mask;
        // The highest byte goes to the lowest offset: a long at 0xFFFFD in 1 MB puts A1, B2 and C3
        // at 0xFFFFD to 0xFFFFF and D4 at offset 0.
        for (int i = 0; i < bytes; ++i)
          block[(c.offset + static_cast<uint32_t>(i)) & mask] = static_cast<uint8_t>(kValue >> (8 * (bytes - 1 - i)));
      }
      WriteOfSize(bytes, c.address, kValue);
      EXPECT_TRUE(std::equal(ram.begin(), ram.end(), RamBase)) << "RAM differs";
      EXPECT_TRUE(std::equal(rom.begin(), rom.end(), RomImage)) << "ROM differs";
    }
  }
}

// The pattern holds 0x4A at offset 0x10, so 0x77 at a mirror can only come from the write through
// the overlay's window.
TEST(MemoryMapTest, MirrorsShowAWrittenByte) {
  MacMemory one(k1MB);
  SetOverlay(1);
  WriteByte(0x600010, 0x77);
  SetOverlay(0);
  for (uint32_t mirror : {0x000010u, 0x100010u, 0x200010u, 0x300010u}) EXPECT_EQ(ReadByte(mirror), 0x77u);
}

// A bank that answers every read with one value, so a read shows whether it reached the bank.
constexpr uint32_t kMarker = 0x5EC0DE77;
// Also serves as the byte and word read, where the full 32-bit value shows that the bank answered,
// since no RAM byte or word can equal it.
uint32_t MarkerRead(uint32_t) { return kMarker; }
void IgnoreWrite(uint32_t, uint32_t) {}
uint8_t* NoHostAddress(uint32_t) { return nullptr; }
int NotValid(uint32_t, uint32_t) { return 0; }
const MemoryBank kMarkerBank = {MarkerRead,  MarkerRead,  MarkerRead,    IgnoreWrite,
                                IgnoreWrite, IgnoreWrite, NoHostAddress, NotValid};

// The helpers answer RAM without asking the table where that is sure to give RAM; each change of
// a table or of the table in force moves that range, and an access that starts just below a
// page of another bank still comes from the RAM bank, as its first byte decides.
TEST(MemoryMapTest, TheHelpersFollowEveryChangeOfTheTables) {
  // With 4 MB each RAM page has its own offsets, so a read from the wrong page does not hide
  // behind a mirror.
  MacMemory memory(k4MB);
  SetOverlay(0);
  struct Probe {
    uint32_t address;
    bool marked;  // answered by the marker bank
  };
  const auto check = [](const char* what, std::initializer_list<Probe> probes) {
    for (const Probe& probe : probes) {
      SCOPED_TRACE(testing::Message() << what << std::hex << ", address 0x" << probe.address);
      // Drops the 16 MB window: 0xAB030000 and 0x030000 both expect offset 0x030000.
      const uint32_t ram = probe.address & (k4MB - 1);
      EXPECT_EQ(ReadByte(probe.address), probe.marked ? kMarker : Expected(Source::kRam, ram, 1));
      EXPECT_EQ(ReadWord(probe.address), probe.marked ? kMarker : Expected(Source::kRam, ram, 2));
      EXPECT_EQ(ReadLong(probe.address), probe.marked ? kMarker : Expected(Source::kRam, ram, 4));
    }
  };
  check("RAM alone", {{0x000000, false}, {0x030000, false}, {0x3FFFFC, false}, {0xAB030000, false}});
  // Replaces page 3 in every 16 MB window, as the probes at 0x01030000 and 0xFF03FFFC show. The
  // long at 0x02FFFF has three bytes in that page and still comes wholly from RAM.
  MapBanks(NormalMap, &kMarkerBank, 0x03, 1);
  check("another bank on page 3",
        {{0x02FFFE, false}, {0x02FFFF, false}, {0x030000, true}, {0x03FFFF, true}, {0x040000, false},
         {0x01030000, true}, {0xFF03FFFC, true}, {0x3FFFFD, false}});
  MapBanks(NormalMap, &RamBank, 0x03, 1);
  check("RAM again", {{0x030000, false}, {0x01030000, false}});
  // Page 0 is the edge case, where the range answered directly as RAM can no longer begin at
  // address 0.
  MapBanks(NormalMap, &kMarkerBank, 0x00, 1);
  check("another bank on page 0", {{0x000000, true}, {0x00FFFF, true}, {0x010000, false}});
  MapBanks(NormalMap, &RamBank, 0x00, 1);
  // Switches the table in force without editing either one. Address 0 must now give the ROM's
  // 0xC3C6C9CC, not the RAM's 0x5A5B5859, and RAM again once the overlay is off.
  SetOverlay(1);
  EXPECT_EQ(ReadLong(0x000000), Expected(Source::kRom, 0, 4)) << "the overlay's ROM at 0";
  SetOverlay(0);
  check("the overlay off", {{0x000000, false}});
}

struct PageRange {
  uint32_t first, last;
  const MemoryBank* normal;
  const MemoryBank* overlay;
};

// The ranges follow one another from 0x00 to 0xFF without a gap, so the test below checks every
// entry of both tables. Keep it so when splitting a range.
const PageRange kPageRanges[] = {
    {0x00, 0x0F, &RamBank, &OverlayRomBank}, {0x10, 0x3F, &RamBank, &DummyBank},
    {0x40, 0x4F, &RomBank, &RomBank},        {0x50, 0x57, &DummyBank, &DummyBank},
    {0x58, 0x5F, &IoBank, &IoBank},          {0x60, 0x6F, &DummyBank, &OverlayRamBank},
    {0x70, 0x7F, &DummyBank, &DummyBank},    {0x80, 0xDF, &IoBank, &IoBank},
    {0xE0, 0xE7, &DummyBank, &DummyBank},    {0xE8, 0xEF, &IoBank, &IoBank},
    {0xF0, 0xFE, &DummyBank, &DummyBank},    {0xFF, 0xFF, &IoBank, &IoBank},
};

TEST(MemoryMapTest, BothTablesHoldTheMacPlusMapInEvery16MBWindow) {
  MacMemory memory(k1MB);
  for (const PageRange& range : kPageRanges) {
    for (uint32_t page = range.first; page <= range.last; ++page) {
      for (uint32_t window = 0; window < 256; ++window) {
        // An entry's index is the top 16 bits of the address: window 0x12 and page 0xEF give
        // 0x12EF, which covers 0x12EF0000 to 0x12EFFFFF.
        const uint32_t entry = window << 8 | page;
        ASSERT_EQ(NormalMap[entry], range.normal) << std::hex << "normal entry 0x" << entry;
        ASSERT_EQ(OverlayMap[entry], range.overlay) << std::hex << "overlay entry 0x" << entry;
      }
    }
  }
}

TEST(MemoryMapTest, InitTurnsTheOverlayOnAndTheRomReadOnly) {
  MacMemory memory(k1MB);
  // Both lines are first set to the opposite of what MemoryInit must leave, so that its own effect
  // shows and not the state left by the constructor.
  SetOverlay(0);
  SetRomWritable(1);
  EXPECT_EQ(MemoryInit(), 0);
  EXPECT_EQ(OverlayOn, 1u);
  EXPECT_EQ(CurrentMap, static_cast<const MemoryBank* const*>(OverlayMap));
  EXPECT_EQ(RomWritable, 0u);
  EXPECT_EQ(GetOverlayLine(), 0);

  // Only the low byte of the line's value counts.
  struct LineCase {
    uint32_t bit;
    uint8_t overlay_on;
    const MemoryBank* const* map;
  };
  // The low byte is kept as it is and any nonzero value selects the overlay: 0x100 is cut to 0 and
  // turns it off, while 0x80 turns it on and leaves OverlayOn at 0x80, not 1.
  const LineCase lines[] = {{0, 0, NormalMap}, {1, 1, OverlayMap}, {0x100, 0, NormalMap}, {0x80, 0x80, OverlayMap}};
  for (const LineCase& line : lines) {
    SetOverlay(line.bit);
    EXPECT_EQ(OverlayOn, line.overlay_on) << line.bit;
    EXPECT_EQ(CurrentMap, line.map) << line.bit;
  }
  // Unlike the overlay line, this value is not cut to a byte: any nonzero value counts and is
  // stored as 1.
  SetRomWritable(0x100);
  EXPECT_EQ(RomWritable, 1u);
}

// The address is first reduced to an offset in the block, and the access must end there without
// wrapping: 0x3FFFFC plus 4 just reaches the 0x400000 bytes of RAM, 0x3FFFFD plus 4 does not. The
// size 0xFFFFFFFF guards the arithmetic, because 0x400000 minus it wraps to 0x400001 and would let
// offset 0 pass. DummyBank and IoBank have no block and refuse even one byte.
TEST(MemoryMapTest, RangeValidTellsWhetherAnAccessLiesInsideTheBlock) {
  struct RangeCase {
    const MemoryBank* bank;
    uint32_t address, size;
    int valid;
  };
  MacMemory memory(k4MB);
  const RangeCase cases[] = {
      {&RamBank, 0x3FFFFC, 4, 1},        {&RamBank, 0x3FFFFD, 4, 0},        {&RamBank, 0x3FFFFF, 1, 1},
      {&RamBank, 0x3FFFFF, 2, 0},        {&RamBank, 0x12000000, 4, 1},     {&OverlayRamBank, 0x6FFFFC, 4, 1},
      {&OverlayRamBank, 0x6FFFFE, 4, 0}, {&RomBank, 0x41FFFC, 4, 1},       {&RomBank, 0x41FFFE, 4, 0},
      {&RomBank, 0x4FFFFF, 1, 1},        {&OverlayRomBank, 0x0FFFFD, 4, 0}, {&OverlayRomBank, 0x000000, 4, 1},
      {&RamBank, 0x000000, 0xFFFFFFFF, 0}, {&DummyBank, 0x500000, 1, 0},    {&IoBank, 0xEFE1FE, 1, 0},
  };
  for (const RangeCase& c : cases)
    EXPECT_EQ(c.bank->RangeValid(c.address, c.size), c.valid) << std::hex << c.address << " size " << c.size;
}

// An odd address gives the host address of the even byte below it, so a caller that needs the odd
// byte must add the 1 itself.
TEST(MemoryMapTest, RamHostAddressClearsBitZero) {
  MacMemory memory(k1MB);
  EXPECT_EQ(RamHostAddress(0xFA701), RamBase + 0xFA700);
  EXPECT_EQ(RamHostAddress(0xFA700), RamBase + 0xFA700);
}

}  // namespace
