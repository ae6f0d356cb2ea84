// The guest's address space: bank records, bank tables and the memory helpers that every
// other module uses for guest data accesses.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/fast_paths.h"

// Guest RAM and the ROM image hold the guest's bytes in big-endian order.
inline uint32_t LoadBig32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v;
}

inline uint32_t LoadBig16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap16(v);
  return v;
}

inline void StoreBig32(uint8_t* p, uint32_t value) {
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap32(value);
  std::memcpy(p, &value, 4);
}

inline void StoreBig16(uint8_t* p, uint32_t value) {
  uint16_t v = static_cast<uint16_t>(value);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap16(v);
  std::memcpy(p, &v, 2);
}

// Eight operations; every one receives the full 32-bit guest address and reduces it itself.
struct MemoryBank {
  uint32_t (*ReadLong)(uint32_t address);
  uint32_t (*ReadWord)(uint32_t address);
  uint32_t (*ReadByte)(uint32_t address);
  void (*WriteLong)(uint32_t address, uint32_t value);
  void (*WriteWord)(uint32_t address, uint32_t value);
  void (*WriteByte)(uint32_t address, uint32_t value);
  uint8_t* (*HostAddress)(uint32_t address);
  int (*RangeValid)(uint32_t address, uint32_t size);
};

extern const MemoryBank DummyBank;
extern const MemoryBank OverlayRamBank;
extern const MemoryBank OverlayRomBank;
extern const MemoryBank RamBank;
extern const MemoryBank RomBank;
extern const MemoryBank IoBank;

constexpr uint32_t kBankTableEntries = 65536;
using BankTable = const MemoryBank* [kBankTableEntries];

extern BankTable NormalMap;
extern BankTable OverlayMap;
extern const MemoryBank* const* CurrentMap;

// Bank parameters, set by BuildMemoryMaps.
extern uint8_t* RamBankBase;
extern uint32_t RamBankMask;
extern uint8_t* OverlayRamBankBase;
extern uint32_t OverlayRamBankMask;
extern uint8_t* RomBankBase;
extern uint32_t RomBankMask;
extern uint8_t* OverlayRomBankBase;
extern uint32_t OverlayRomBankMask;

extern uint8_t OverlayOn;
extern uint32_t RomWritable;

// The direct RAM range, kept by every change of the bank tables: the offsets [0, end) within a
// 16 MB window that the table in force gives to the RAM bank from page 0 on, where that bank
// answers offset a from RAM byte a. The tables repeat every 16 MB (MapBanks fills all windows),
// so the range holds in each window. The three ends are those below which a byte, a word or a
// long lies wholly inside it; the inlined helpers below answer these accesses from RAM directly.
constexpr uint32_t kBankWindowMask = 0x00FFFFFF;
extern uint32_t DirectRamByteEnd;
extern uint32_t DirectRamWordEnd;
extern uint32_t DirectRamLongEnd;

// Called after every change of the bank tables or of the table in force (the processor core
// sets it at start-up, so that its program counter follows what the guest sees).
extern void (*BankTablesChanged)();

int MemoryInit();
void BuildMemoryMaps();
void SetOverlay(uint32_t bit);
int GetOverlayLine();
void SetRomWritable(uint32_t flag);

// Fills every table entry for the pages [first_page, first_page + count) in each 16 MB window.
void MapBanks(BankTable table, const MemoryBank* bank, uint32_t first_page, uint32_t count);

inline const MemoryBank* BankOf(uint32_t address) { return CurrentMap[address >> 16]; }

// The accesses that the helpers below do not answer inline go to the bank's record through
// these calls (bank_calls.cpp). On x86-64 they pass through small stubs that keep every
// register but the result, so that the opcode handlers, which inline the helpers, need no stack
// frame for a call they rarely make. The call steps over the red zone, which the calling
// handler may use.
extern "C" {
uint32_t kelb_bank_read_long(uint32_t address);
uint32_t kelb_bank_read_word(uint32_t address);
uint32_t kelb_bank_read_byte(uint32_t address);
void kelb_bank_write_long(uint32_t address, uint32_t value);
void kelb_bank_write_word(uint32_t address, uint32_t value);
void kelb_bank_write_byte(uint32_t address, uint32_t value);
}

#if KELB_FAST_PATHS
#define KELB_BANK_CALLS_KEEP_REGISTERS 1
#define KELB_REGISTER_KEEPING_CALL(stub) "lea -128(%%rsp), %%rsp\n\tcall " #stub "\n\tlea 128(%%rsp), %%rsp"
#define KELB_OTHER_BANK_READ(name, stub)                                                             \
  inline uint32_t name(uint32_t address) {                                                           \
    uint32_t value;                                                                                  \
    asm volatile(KELB_REGISTER_KEEPING_CALL(stub) : "=a"(value) : "D"(address) : "memory", "cc");  \
    return value;                                                                                    \
  }
#define KELB_OTHER_BANK_WRITE(name, stub)                                                            \
  inline void name(uint32_t address, uint32_t value) {                                               \
    asm volatile(KELB_REGISTER_KEEPING_CALL(stub) : : "D"(address), "S"(value) : "memory", "cc");  \
  }
KELB_OTHER_BANK_READ(OtherBankReadLong, kelb_keeping_read_long)
KELB_OTHER_BANK_READ(OtherBankReadWord, kelb_keeping_read_word)
KELB_OTHER_BANK_READ(OtherBankReadByte, kelb_keeping_read_byte)
KELB_OTHER_BANK_WRITE(OtherBankWriteLong, kelb_keeping_write_long)
KELB_OTHER_BANK_WRITE(OtherBankWriteWord, kelb_keeping_write_word)
KELB_OTHER_BANK_WRITE(OtherBankWriteByte, kelb_keeping_write_byte)
#else
#define KELB_BANK_CALLS_KEEP_REGISTERS 0
inline uint32_t OtherBankReadLong(uint32_t address) { return kelb_bank_read_long(address); }
inline uint32_t OtherBankReadWord(uint32_t address) { return kelb_bank_read_word(address); }
inline uint32_t OtherBankReadByte(uint32_t address) { return kelb_bank_read_byte(address); }
inline void OtherBankWriteLong(uint32_t address, uint32_t value) { kelb_bank_write_long(address, value); }
inline void OtherBankWriteWord(uint32_t address, uint32_t value) { kelb_bank_write_word(address, value); }
inline void OtherBankWriteByte(uint32_t address, uint32_t value) { kelb_bank_write_byte(address, value); }
#endif

// The memory helpers: one guest access each, through the bank table in force. The direct RAM
// range is answered inline; everything else, RAM beyond it included, through the bank's record.
inline uint32_t ReadLong(uint32_t address) {
  const uint32_t offset = address & kBankWindowMask;
  if (offset < DirectRamLongEnd) [[likely]] return LoadBig32(RamBankBase + offset);
  return OtherBankReadLong(address);
}

inline uint32_t ReadWord(uint32_t address) {
  const uint32_t offset = address & kBankWindowMask;
  if (offset < DirectRamWordEnd) [[likely]] return LoadBig16(RamBankBase + offset);
  return OtherBankReadWord(address);
}

inline uint32_t ReadByte(uint32_t address) {
  const uint32_t offset = address & kBankWindowMask;
  if (offset < DirectRamByteEnd) [[likely]] return RamBankBase[offset];
  return OtherBankReadByte(address);
}

inline void WriteLong(uint32_t address, uint32_t value) {
  const uint32_t offset = address & kBankWindowMask;
  if (offset < DirectRamLongEnd) [[likely]] return StoreBig32(RamBankBase + offset, value);
  OtherBankWriteLong(address, value);
}

inline void WriteWord(uint32_t address, uint32_t value) {
  const uint32_t offset = address & kBankWindowMask;
  if (offset < DirectRamWordEnd) [[likely]] return StoreBig16(RamBankBase + offset, value);
  OtherBankWriteWord(address, value);
}

inline void WriteByte(uint32_t address, uint32_t value) {
  const uint32_t offset = address & kBankWindowMask;
  if (offset < DirectRamByteEnd) [[likely]] {
    RamBankBase[offset] = static_cast<uint8_t>(value);
    return;
  }
  OtherBankWriteByte(address, value);
}

inline uint8_t* HostAddressOf(uint32_t address) { return BankOf(address)->HostAddress(address); }

// Reads for the monitor and the disassembler: the same bytes as the helpers above, except that
// device areas read as 0, so that looking at memory never changes the machine.
uint32_t PeekLong(uint32_t address);
uint32_t PeekWord(uint32_t address);
uint32_t PeekByte(uint32_t address);

// The host block through which the instruction stream at a guest address runs: the start and
// size of the host memory that the address's bank maps linearly (guest RAM as the bank sees it,
// or the ROM image); false when there is none.
bool FetchBlockOf(uint32_t address, const uint8_t** start, uint32_t* size);
