// The I/O address decoder: finds the device area of an access by its page and passes the device
// the register offset from its base address.
#include "memory/io_decoder.h"

#include <array>
#include <cstddef>

namespace {

// The two overloads serve both halves of a DeviceRegisters record: each member's type picks the
// read or the write form.
uint32_t NoRegister(uint32_t) { return 0; }
void NoRegister(uint32_t, uint32_t) {}
constexpr DeviceRegisters kNoDevice = {NoRegister, NoRegister, NoRegister, NoRegister, NoRegister, NoRegister};

// The installed models, kept apart from IoDevices so that RestoreIoDevices can undo a replacement
// made there.
DeviceRegisters g_models[kDeviceAreaCount] = {kNoDevice, kNoDevice, kNoDevice, kNoDevice};

void NoInterruptAcknowledge() {}

constexpr uint32_t kPages = 256;
constexpr uint8_t kNoArea = 0xFF;

// The decoder's addresses are 24-bit; the mask keeps any other inside the table.
uint32_t PageOf(uint32_t address) { return (address >> IoArea::kPageBits) & (kPages - 1); }

// Each page holds at most one area, so that its page decides an access.
constexpr bool AreasShareNoPage() {
  for (size_t area = 0; area < std::size(kIoAreas); ++area) {
    const IoArea& a = kIoAreas[area];
    // Keeping last_page below kPages also keeps AreaOfEveryPage inside its table.
    if (a.first > a.last || a.last_page() >= kPages) return false;
    // Two page ranges overlap when each starts no later than the other ends.
    for (size_t other = 0; other < area; ++other)
      if (a.first_page() <= kIoAreas[other].last_page() && kIoAreas[other].first_page() <= a.last_page()) return false;
  }
  // An area's index must fit a byte and differ from kNoArea.
  return std::size(kIoAreas) < kNoArea;
}
static_assert(AreasShareNoPage());

constexpr std::array<uint8_t, kPages> AreaOfEveryPage() {
  std::array<uint8_t, kPages> area_of{};
  // Zero is the index of the first area, so unclaimed pages need a marker of their own.
  area_of.fill(kNoArea);
  for (size_t area = 0; area < std::size(kIoAreas); ++area)
    for (uint32_t page = kIoAreas[area].first_page(); page <= kIoAreas[area].last_page(); ++page)
      area_of[page] = static_cast<uint8_t>(area);
  return area_of;
}

constexpr std::array<uint8_t, kPages> kAreaOfPage = AreaOfEveryPage();

// The area that takes an access of the direction at the address, or null.
const IoArea* AreaTaking(uint32_t address, uint8_t direction) {
  const uint8_t index = kAreaOfPage[PageOf(address)];
  if (index == kNoArea) return nullptr;
  const IoArea& area = kIoAreas[index];
  // The page alone is too coarse: 0xFF0000 shares page 0xFF with the area that starts at 0xFFFFF0,
  // yet lies below it and is refused.
  if (!(area.directions & direction) || address < area.first || address > area.last) return nullptr;
  return &area;
}

// An address below the base wraps in the unsigned subtraction, and the mask still gives the right
// repeat because mask + 1 is a power of two: 0xA00000 with base 0xBFFFF9 and mask 7 gives 7.
uint32_t RegisterOffset(const IoArea& area, uint32_t address) { return (address - area.base) & area.mask; }

uint32_t read_register(DeviceArea area, uint32_t offset, uint32_t size) {
  const DeviceRegisters& device = IoDevices[area];
  switch (size) {
    case kAccessLong: return device.ReadLong(offset);
    case kAccessWord: return device.ReadWord(offset) & 0xFFFF;
    // Any size other than long or word counts as a byte; bits above the access width are dropped.
    default: return device.ReadByte(offset) & 0xFF;
  }
}

void write_register(DeviceArea area, uint32_t offset, uint32_t size, uint32_t value) {
  const DeviceRegisters& device = IoDevices[area];
  switch (size) {
    case kAccessLong: device.WriteLong(offset, value); break;
    case kAccessWord: device.WriteWord(offset, value & 0xFFFF); break;
    default: device.WriteByte(offset, value & 0xFF); break;
  }
}

}  // namespace

DeviceRegisters IoDevices[kDeviceAreaCount] = {kNoDevice, kNoDevice, kNoDevice, kNoDevice};
void (*InterruptAcknowledge)() = NoInterruptAcknowledge;

void InstallIoDevices(const DeviceRegisters (&models)[kDeviceAreaCount]) {
  // The models are saved first, since RestoreIoDevices copies from them.
  for (uint32_t area = 0; area < kDeviceAreaCount; ++area) g_models[area] = models[area];
  RestoreIoDevices();
}

void RestoreIoDevices() {
  for (uint32_t area = 0; area < kDeviceAreaCount; ++area) IoDevices[area] = g_models[area];
}

uint32_t IoRead(uint32_t a, uint32_t size) {
  const IoArea* area = AreaTaking(a, kIoReads);
  if (!area) return 0;
  // Tested before the device is used: this area's device is the zero value, which equals
  // kScsiArea.
  if (area->target == IoTarget::kInterruptAcknowledge) {
    InterruptAcknowledge();
    return 0;
  }
  return read_register(area->device, RegisterOffset(*area, a), size);
}

void IoWrite(uint32_t a, uint32_t size, uint32_t value) {
  const IoArea* area = AreaTaking(a, kIoWrites);
  if (!area) return;
  // The written value and its size play no part here.
  if (area->target == IoTarget::kInterruptAcknowledge) return InterruptAcknowledge();
  write_register(area->device, RegisterOffset(*area, a), size, value);
}
