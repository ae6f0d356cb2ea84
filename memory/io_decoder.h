// Routes accesses to the Macintosh Plus device areas to the byte-wide device registers.
#pragma once

#include <cstdint>

enum AccessSize : uint32_t { kAccessLong = 0, kAccessWord = 1, kAccessByte = 2 };

// The address is the guest address reduced to 24 bits.
uint32_t IoRead(uint32_t address, uint32_t size);
void IoWrite(uint32_t address, uint32_t size, uint32_t value);

// The six register operations of one device model; each takes the register offset the decoder
// computed for the area.
//
// A rule for device code: these operations run inside a guest memory access, which with the
// host fast paths (base/fast_paths.h) is a call that keeps the caller's registers by saving the
// general and SSE registers and nothing else. Device code may do anything ordinary C++ does but
// use the x87 unit (long double) or AVX code: neither state is kept for the instruction that
// made the access. The build refuses AVX where the fast paths are on.
struct DeviceRegisters {
  uint32_t (*ReadLong)(uint32_t offset);
  uint32_t (*ReadWord)(uint32_t offset);
  uint32_t (*ReadByte)(uint32_t offset);
  void (*WriteLong)(uint32_t offset, uint32_t value);
  void (*WriteWord)(uint32_t offset, uint32_t value);
  void (*WriteByte)(uint32_t offset, uint32_t value);
};

// The device models behind the decoder; the SCC's read and write sides share one model.
enum DeviceArea : uint32_t { kScsiArea, kSccArea, kViaArea, kIwmArea, kDeviceAreaCount };

// The Macintosh Plus device areas, the one list of them: the memory map gives IoBank every page
// (64 KB) that an area's addresses touch, and the decoder finds an access's area by its page.
// Within those pages an address outside every area reads 0 and ignores writes (the top page
// below the interrupt acknowledge), and so does an access of a direction the area does not take.
enum class IoTarget : uint8_t { kDevice, kInterruptAcknowledge };
enum IoDirections : uint8_t { kIoReads = 1, kIoWrites = 2, kIoReadsAndWrites = kIoReads | kIoWrites };

struct IoArea {
  uint32_t first, last;  // 24-bit guest addresses
  uint8_t directions;
  IoTarget target;
  // A device's register offset is (address - base) AND mask, the offset from its base address,
  // so that its registers repeat every mask + 1 bytes across the area.
  DeviceArea device;
  uint32_t base, mask;

  // The pages of the bank table (64 KB, 256 in the 24-bit map) that the area's addresses touch.
  static constexpr uint32_t kPageBits = 16;
  constexpr uint32_t first_page() const { return first >> kPageBits; }
  constexpr uint32_t last_page() const { return last >> kPageBits; }
};

inline constexpr IoArea kIoAreas[] = {
    {0x580000, 0x5FFFFF, kIoReadsAndWrites, IoTarget::kDevice, kScsiArea, 0x580000, 0x7FFFF},
    {0x800000, 0x9FFFFF, kIoReads, IoTarget::kDevice, kSccArea, 0x9FFFF8, 0x7},
    {0xA00000, 0xBFFFFF, kIoWrites, IoTarget::kDevice, kSccArea, 0xBFFFF9, 0x7},
    {0xC00000, 0xDFFFFF, kIoReadsAndWrites, IoTarget::kDevice, kIwmArea, 0xDFE1FF, 0x1FFF},
    {0xE80000, 0xEFFFFF, kIoReadsAndWrites, IoTarget::kDevice, kViaArea, 0xEFE1FE, 0x1FFF},
    {0xFFFFF0, 0xFFFFFF, kIoReadsAndWrites, IoTarget::kInterruptAcknowledge, {}, 0, 0},
};

// The operations the decoder calls, by area. The device models are installed at start-up
// (until then every area reads 0 and ignores writes); a test may put recording operations in
// their place and bring the installed models back with RestoreIoDevices.
extern DeviceRegisters IoDevices[kDeviceAreaCount];
void InstallIoDevices(const DeviceRegisters (&models)[kDeviceAreaCount]);
void RestoreIoDevices();

// An access to the interrupt-acknowledge range: the processor core sets this at start-up to
// enter the autovector of its interrupt mask.
extern void (*InterruptAcknowledge)();
