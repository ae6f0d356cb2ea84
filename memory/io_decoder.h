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

// The device areas behind the decoder; the SCC's read and write sides share one model.
enum DeviceArea : uint32_t { kScsiArea, kSccArea, kViaArea, kIwmArea, kDeviceAreaCount };

// The operations the decoder calls, by area. The device models are installed at start-up
// (until then every area reads 0 and ignores writes); a test may put recording operations in
// their place and bring the installed models back with RestoreIoDevices.
extern DeviceRegisters IoDevices[kDeviceAreaCount];
void InstallIoDevices(const DeviceRegisters (&models)[kDeviceAreaCount]);
void RestoreIoDevices();

// An access to the interrupt-acknowledge range: the processor core sets this at start-up to
// enter the autovector of its interrupt mask.
extern void (*InterruptAcknowledge)();
