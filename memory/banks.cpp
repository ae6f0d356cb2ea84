// The six bank records and the two bank tables of the 24-bit Macintosh Plus map.
#include <algorithm>

#include "memory/io_decoder.h"
#include "memory/memory.h"
#include "memory/ram_rom.h"

// Turns guest addresses into host memory or device accesses. The upper 16 address bits pick a bank
// record from the table in force, and its operations mask the address into a RAM or ROM block,
// answer 0, or hand it to the I/O decoder. BuildMemoryMaps fills both tables and SetOverlay then
// switches between them. Changes made here to the table in force end in TablesChanged, which
// recomputes the direct RAM ends that the inlined helpers rely on and then calls
// BankTablesChanged.
BankTable NormalMap;
BankTable OverlayMap;
// The entries are null until BuildMemoryMaps has run, so no guest access may come before it.
const MemoryBank* const* CurrentMap = OverlayMap;

uint8_t* RamBankBase;
uint32_t RamBankMask;
uint8_t* OverlayRamBankBase;
uint32_t OverlayRamBankMask;
uint8_t* RomBankBase;
uint32_t RomBankMask;
uint8_t* OverlayRomBankBase;
uint32_t OverlayRomBankMask;

uint8_t OverlayOn = 1;
uint32_t RomWritable;

uint32_t DirectRamByteEnd;
uint32_t DirectRamWordEnd;
uint32_t DirectRamLongEnd;

namespace {

// A block of host memory seen through an address mask. Multi-byte accesses whose bytes run past
// the end of the block wrap to its start, byte by byte, so no access leaves the block.
struct Block {
  uint8_t* base;
  // Must be a power of two minus 1, since it serves both as the address mask and as the last
  // offset of the block.
  uint32_t mask;

  uint32_t offset(uint32_t address) const { return address & mask; }
  uint32_t read(uint32_t address, int bytes) const {
    const uint32_t first = offset(address);
    // With mask 0xFFFFF, a long at offset 0xFFFFE would end at 0x100001, so it takes the loop
    // below and reads offsets 0xFFFFE, 0xFFFFF, 0 and 1.
    if (first + static_cast<uint32_t>(bytes) - 1 <= mask)
      return bytes == 4 ? LoadBig32(base + first) : bytes == 2 ? LoadBig16(base + first) : base[first];
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | base[offset(address + static_cast<uint32_t>(i))];
    return value;
  }
  void write(uint32_t address, uint32_t value, int bytes) const {
    const uint32_t first = offset(address);
    if (first + static_cast<uint32_t>(bytes) - 1 <= mask) {
      if (bytes == 4) StoreBig32(base + first, value);
      else if (bytes == 2) StoreBig16(base + first, value);
      else base[first] = static_cast<uint8_t>(value);
      return;
    }
    // Runs from the last byte back because the value gives up its low byte first, which keeps the
    // big-endian order.
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
      base[offset(address + static_cast<uint32_t>(i))] = static_cast<uint8_t>(value);
  }
  // 1 when the size bytes from the address's offset all lie inside the block.
  int range_valid(uint32_t address, uint32_t size) const {
    // The sum is taken in 64 bits so that a huge size cannot wrap round and pass. With mask
    // 0xFFFFF, offset 0xFFFF0 and size 0x10 just fit, and size 0x11 does not.
    return uint64_t{offset(address)} + size <= uint64_t{mask} + 1 ? 1 : 0;
  }
};

// Built afresh from the bank parameters at each call, so the constant records follow what
// BuildMemoryMaps last set.
Block ram_block() { return {RamBankBase, RamBankMask}; }
Block overlay_ram_block() { return {OverlayRamBankBase, OverlayRamBankMask}; }
Block rom_block() { return {RomBankBase, RomBankMask}; }
Block overlay_rom_block() { return {OverlayRomBankBase, OverlayRomBankMask}; }

// Unmapped addresses read 0 and ignore writes; their host address is the start of RAM.
uint32_t DummyRead(uint32_t) { return 0; }
void DummyWrite(uint32_t, uint32_t) {}
uint8_t* StartOfRam(uint32_t) { return RamBase; }
int NeverValid(uint32_t, uint32_t) { return 0; }

// The block getter is a template argument, so each instance is a plain function that fits a
// MemoryBank field.
template <Block (*B)()>
uint32_t BlockReadLong(uint32_t address) { return B().read(address, 4); }
template <Block (*B)()>
uint32_t BlockReadWord(uint32_t address) { return B().read(address, 2); }
template <Block (*B)()>
uint32_t BlockReadByte(uint32_t address) { return B().read(address, 1); }
template <Block (*B)()>
void BlockWriteLong(uint32_t address, uint32_t value) { B().write(address, value, 4); }
template <Block (*B)()>
void BlockWriteWord(uint32_t address, uint32_t value) { B().write(address, value, 2); }
template <Block (*B)()>
void BlockWriteByte(uint32_t address, uint32_t value) { B().write(address, value, 1); }
template <Block (*B)()>
uint8_t* BlockHostAddress(uint32_t address) { return B().base + B().offset(address); }
template <Block (*B)()>
int BlockRangeValid(uint32_t address, uint32_t size) { return B().range_valid(address, size); }

// The normal ROM bank writes only while the ROM is made writable.
void RomWriteLong(uint32_t address, uint32_t value) { if (RomWritable) rom_block().write(address, value, 4); }
void RomWriteWord(uint32_t address, uint32_t value) { if (RomWritable) rom_block().write(address, value, 2); }
void RomWriteByte(uint32_t address, uint32_t value) { if (RomWritable) rom_block().write(address, value, 1); }

uint32_t IoReadLong(uint32_t address) { return IoRead(address & 0xFFFFFF, kAccessLong); }
uint32_t IoReadWord(uint32_t address) { return IoRead(address & 0xFFFFFF, kAccessWord) & 0xFFFF; }
uint32_t IoReadByte(uint32_t address) { return IoRead(address & 0xFFFFFF, kAccessByte) & 0xFF; }
void IoWriteLong(uint32_t address, uint32_t value) { IoWrite(address & 0xFFFFFF, kAccessLong, value); }
void IoWriteWord(uint32_t address, uint32_t value) { IoWrite(address & 0xFFFFFF, kAccessWord, value); }
void IoWriteByte(uint32_t address, uint32_t value) { IoWrite(address & 0xFFFFFF, kAccessByte, value); }

template <Block (*B)()>
constexpr MemoryBank BlockBank(void (*write_long)(uint32_t, uint32_t), void (*write_word)(uint32_t, uint32_t),
                               void (*write_byte)(uint32_t, uint32_t)) {
  return {BlockReadLong<B>, BlockReadWord<B>, BlockReadByte<B>, write_long, write_word, write_byte,
          BlockHostAddress<B>, BlockRangeValid<B>};
}

}  // namespace

// The addresses of these records serve as identities: UpdateDirectRam, the peeks and FetchBlockOf
// compare pointers, so a copy of a record placed in a table would not be recognised.
constinit const MemoryBank DummyBank = {DummyRead, DummyRead, DummyRead, DummyWrite, DummyWrite, DummyWrite, StartOfRam, NeverValid};
constinit const MemoryBank RamBank = BlockBank<ram_block>(BlockWriteLong<ram_block>, BlockWriteWord<ram_block>,
                                                BlockWriteByte<ram_block>);
// UpdateDirectRam does not count this record as RAM, so RAM seen through it is reached by the
// bank's operations and not inline.
constinit const MemoryBank OverlayRamBank = BlockBank<overlay_ram_block>(
    BlockWriteLong<overlay_ram_block>, BlockWriteWord<overlay_ram_block>, BlockWriteByte<overlay_ram_block>);
constinit const MemoryBank RomBank = BlockBank<rom_block>(RomWriteLong, RomWriteWord, RomWriteByte);
// Writes are dropped here whatever RomWritable says.
constinit const MemoryBank OverlayRomBank = BlockBank<overlay_rom_block>(DummyWrite, DummyWrite, DummyWrite);
constinit const MemoryBank IoBank = {IoReadLong, IoReadWord, IoReadByte, IoWriteLong, IoWriteWord, IoWriteByte, StartOfRam, NeverValid};

namespace {

// The direct RAM range: RAM pages from page 0 on, no further than the RAM block (within it, the
// RAM bank's offset is the address itself).
void UpdateDirectRam() {
  uint32_t pages = 0;
  while (pages < 256 && CurrentMap[pages] == &RamBank) ++pages;
  // With 1 MB of RAM the 0x40 RAM pages reach 0x400000, but the end is cut to 0x100000; the
  // repeats above it go through the bank, whose mask folds them.
  const uint32_t end = RamBankBase ? std::min(pages << 16, RamSize) : 0;
  DirectRamByteEnd = end;
  DirectRamWordEnd = end >= 1 ? end - 1 : 0;
  // An end of 0x100000 gives 0xFFFFD: the last direct long starts at 0xFFFFC. The test keeps a
  // small end from wrapping below zero.
  DirectRamLongEnd = end >= 3 ? end - 3 : 0;
}

// Every change of the tables or of the table in force: what the guest sees may have changed
// under the processor's program counter too.
void TablesChanged() {
  // Comes first so that a callback reading guest memory through the helpers finds the new ends.
  UpdateDirectRam();
  BankTablesChanged();
}

void NothingFollows() {}

void FillPages(BankTable table, const MemoryBank* bank, uint32_t first_page, uint32_t count) {
  // The page range must stay within 0x100, or the fill runs into the next window and, in the last
  // one, past the table.
  for (uint32_t high = 0; high < 256; ++high)
    for (uint32_t page = first_page; page < first_page + count; ++page) table[(high << 8) + page] = bank;
}

}  // namespace

void (*BankTablesChanged)() = NothingFollows;

void MapBanks(BankTable table, const MemoryBank* bank, uint32_t first_page, uint32_t count) {
  FillPages(table, bank, first_page, count);
  // A table not in force needs nothing here, because SetOverlay does this work when it switches
  // the table in.
  if (table == CurrentMap) TablesChanged();
}

void BuildMemoryMaps() {
  RamBankMask = RamSize - 1;
  RomBankMask = kRomSize - 1;
  OverlayRamBankMask = 0xFFFFF;
  OverlayRomBankMask = kRomSize - 1;
  OverlayRamBankBase = RamBankBase = RamBase;
  OverlayRomBankBase = RomBankBase = RomImage;

  FillPages(NormalMap, &DummyBank, 0x00, 0x100);
  FillPages(NormalMap, &RamBank, 0x00, 0x40);
  FillPages(NormalMap, &RomBank, 0x40, 0x10);
  for (const IoArea& area : kIoAreas)
    FillPages(NormalMap, &IoBank, area.first_page(), area.last_page() - area.first_page() + 1);

  for (uint32_t entry = 0; entry < kBankTableEntries; ++entry) OverlayMap[entry] = NormalMap[entry];
  FillPages(OverlayMap, &OverlayRamBank, 0x60, 0x10);
  FillPages(OverlayMap, &DummyBank, 0x00, 0x40);
  FillPages(OverlayMap, &OverlayRomBank, 0x00, 0x10);

  CurrentMap = OverlayMap;
  TablesChanged();
  SetRomWritable(0);
}

int MemoryInit() {
  BuildMemoryMaps();
  // BuildMemoryMaps puts the overlay table in force without touching OverlayOn; this call sets the
  // flag to match.
  SetOverlay(1);
  return 0;
}

void SetOverlay(uint32_t bit) {
  OverlayOn = static_cast<uint8_t>(bit);
  // Must precede TablesChanged, which reads CurrentMap.
  CurrentMap = OverlayOn ? OverlayMap : NormalMap;
  TablesChanged();
}

int GetOverlayLine() { return 0; }

// The ROM bank's writes test the flag at each call, so no table has to change.
void SetRomWritable(uint32_t flag) { RomWritable = flag ? 1 : 0; }

uint32_t PeekLong(uint32_t address) {
  const MemoryBank* bank = BankOf(address);
  return bank == &IoBank ? 0 : bank->ReadLong(address);
}

uint32_t PeekWord(uint32_t address) {
  const MemoryBank* bank = BankOf(address);
  return bank == &IoBank ? 0 : bank->ReadWord(address);
}

uint32_t PeekByte(uint32_t address) {
  const MemoryBank* bank = BankOf(address);
  return bank == &IoBank ? 0 : bank->ReadByte(address);
}

bool FetchBlockOf(uint32_t address, const uint8_t** start, uint32_t* size) {
  const MemoryBank* bank = BankOf(address);
  if (bank == &RomBank || bank == &OverlayRomBank) {
    *start = RomImage;
    *size = kRomSize;
    return true;
  }
  // The outputs are left untouched in this case.
  if (!RamBase) return false;
  *start = RamBase;
  // The overlay shows only the first megabyte of RAM; every other address without a block of
  // its own fetches from RAM.
  *size = bank == &OverlayRamBank && RamSize > OverlayRamBankMask ? OverlayRamBankMask + 1 : RamSize;
  return true;
}
