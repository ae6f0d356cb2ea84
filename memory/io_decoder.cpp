// The I/O address decoder: picks the device area by address range and the register by the
// offset from the device's base address.
#include "memory/io_decoder.h"

namespace {

// Sends each device access to one of four sets of register operations. IoRead and IoWrite find the
// area that holds the 24-bit address, turn the address into a register offset and call the
// operation for the access size through IoDevices. InstallIoDevices keeps a second copy of the
// models in g_models, from which RestoreIoDevices refills the live table.
uint32_t NoRegister(uint32_t) { return 0; }
void NoRegister(uint32_t, uint32_t) {}
constexpr DeviceRegisters kNoDevice = {NoRegister, NoRegister, NoRegister, NoRegister, NoRegister, NoRegister};

DeviceRegisters g_models[kDeviceAreaCount] = {kNoDevice, kNoDevice, kNoDevice, kNoDevice};

void NoInterruptAcknowledge() {}

uint32_t read_register(DeviceArea area, uint32_t offset, uint32_t size) {
  const DeviceRegisters& device = IoDevices[area];
  switch (size) {
    case kAccessLong: return device.ReadLong(offset);
    case kAccessWord: return device.ReadWord(offset) & 0xFFFF;
    // Any size other than long or word counts as a byte. Bits above the access width are cut off
    // here, so a model may return more.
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

bool in(uint32_t address, uint32_t first, uint32_t last) { return address >= first && address <= last; }

bool is_scsi(uint32_t a) { return in(a, 0x580000, 0x5FFFFF); }
bool is_scc_read_side(uint32_t a) { return in(a, 0x800000, 0x9FFFFF); }
bool is_scc_write_side(uint32_t a) { return in(a, 0xA00000, 0xBFFFFF); }
bool is_via(uint32_t a) { return in(a, 0xE80000, 0xEFFFFF); }
bool is_iwm(uint32_t a) { return in(a, 0xC00000, 0xDFFFFF); }
bool is_interrupt_acknowledge(uint32_t a) { return in(a, 0xFFFFF0, 0xFFFFFF); }

// Offsets from each device's base address: the models select their registers by these, and the
// masks make the registers repeat across the area.
uint32_t scsi_offset(uint32_t a) { return a - 0x580000; }
uint32_t scc_read_offset(uint32_t a) { return (a - 0x9FFFF8) & 7; }
// The base is odd while the read side's is even, so a read at 0x9FFFFA and a write at 0xBFFFFB
// both give offset 2.
uint32_t scc_write_offset(uint32_t a) { return (a - 0xBFFFF9) & 7; }
// 0xEFE3FE gives 0x200. Below the base the subtraction wraps and the mask folds it back, so
// 0xE801FE gives 0 just as 0xEFE1FE does.
uint32_t via_offset(uint32_t a) { return (a - 0xEFE1FE) & 0x1FFF; }
uint32_t iwm_offset(uint32_t a) { return (a - 0xDFE1FF) & 0x1FFF; }

}  // namespace

DeviceRegisters IoDevices[kDeviceAreaCount] = {kNoDevice, kNoDevice, kNoDevice, kNoDevice};
void (*InterruptAcknowledge)() = NoInterruptAcknowledge;

void InstallIoDevices(const DeviceRegisters (&models)[kDeviceAreaCount]) {
  // The copy must be filled first, because RestoreIoDevices reads from it; the call also replaces
  // operations a test has put in.
  for (uint32_t area = 0; area < kDeviceAreaCount; ++area) g_models[area] = models[area];
  RestoreIoDevices();
}

void RestoreIoDevices() {
  for (uint32_t area = 0; area < kDeviceAreaCount; ++area) IoDevices[area] = g_models[area];
}

// The ranges are tested in a fixed order and the first that holds the address decides.
uint32_t IoRead(uint32_t a, uint32_t size) {
  if (is_scsi(a)) return read_register(kScsiArea, scsi_offset(a), size);
  if (is_scc_read_side(a)) return read_register(kSccArea, scc_read_offset(a), size);
  // Reads of the write side end here and never reach the SCC model.
  if (is_scc_write_side(a)) return 0;
  if (is_via(a)) return read_register(kViaArea, via_offset(a), size);
  if (is_iwm(a)) return read_register(kIwmArea, iwm_offset(a), size);
  // The access size plays no part, and the read still returns 0 after the call.
  if (is_interrupt_acknowledge(a)) InterruptAcknowledge();
  return 0;
}

void IoWrite(uint32_t a, uint32_t size, uint32_t value) {
  if (is_scsi(a)) return write_register(kScsiArea, scsi_offset(a), size, value);
  if (is_scc_read_side(a)) return;
  if (is_scc_write_side(a)) return write_register(kSccArea, scc_write_offset(a), size, value);
  if (is_via(a)) return write_register(kViaArea, via_offset(a), size, value);
  if (is_iwm(a)) return write_register(kIwmArea, iwm_offset(a), size, value);
  if (is_interrupt_acknowledge(a)) InterruptAcknowledge();
}
