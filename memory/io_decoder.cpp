#include "memory/io_decoder.h"

#include "cpu/m68k.h"
#include "machine/iwm.h"
#include "machine/scc.h"
#include "machine/scsi.h"
#include "machine/via.h"

namespace {

// A device's three register operations for one direction, by access size.
struct ReadOps {
  uint32_t (*long_op)(uint32_t offset);
  uint32_t (*word_op)(uint32_t offset);
  uint32_t (*byte_op)(uint32_t offset);
};
struct WriteOps {
  void (*long_op)(uint32_t offset, uint32_t value);
  void (*word_op)(uint32_t offset, uint32_t value);
  void (*byte_op)(uint32_t offset, uint32_t value);
};

uint32_t read_with(const ReadOps& ops, uint32_t offset, uint32_t size) {
  switch (size) {
    case kAccessLong: return ops.long_op(offset);
    case kAccessWord: return ops.word_op(offset) & 0xFFFF;
    default: return ops.byte_op(offset) & 0xFF;
  }
}

void write_with(const WriteOps& ops, uint32_t offset, uint32_t size, uint32_t value) {
  switch (size) {
    case kAccessLong: ops.long_op(offset, value); break;
    case kAccessWord: ops.word_op(offset, value & 0xFFFF); break;
    default: ops.byte_op(offset, value & 0xFF); break;
  }
}

constexpr ReadOps kScsiRead = {ScsiReadLong, ScsiReadWord, ScsiReadByte};
constexpr WriteOps kScsiWrite = {ScsiWriteLong, ScsiWriteWord, ScsiWriteByte};
constexpr ReadOps kSccRead = {SccReadLong, SccReadWord, SccReadByte};
constexpr WriteOps kSccWrite = {SccWriteLong, SccWriteWord, SccWriteByte};
constexpr ReadOps kViaRead = {ViaReadLong, ViaReadWord, ViaReadByte};
constexpr WriteOps kViaWrite = {ViaWriteLong, ViaWriteWord, ViaWriteByte};
constexpr ReadOps kIwmRead = {IwmReadLong, IwmReadWord, IwmReadByte};
constexpr WriteOps kIwmWrite = {IwmWriteLong, IwmWriteWord, IwmWriteByte};

bool in(uint32_t address, uint32_t first, uint32_t last) { return address >= first && address <= last; }

uint32_t scsi_offset(uint32_t a) { return a - 0x580000; }
uint32_t scc_read_offset(uint32_t a) { return (a - 0x9FFFF8) & 7; }
uint32_t scc_write_offset(uint32_t a) { return (a - 0xBFFFF9) & 7; }
uint32_t via_offset(uint32_t a) { return (a - 0xEFE1FE) & 0x1FFF; }
uint32_t iwm_offset(uint32_t a) { return (a - 0xDFE1FF) & 0x1FFF; }

bool is_interrupt_acknowledge(uint32_t a) { return in(a, 0xFFFFF0, 0xFFFFFF); }

}  // namespace

uint32_t IoRead(uint32_t a, uint32_t size) {
  if (in(a, 0x580000, 0x5FFFFF)) return read_with(kScsiRead, scsi_offset(a), size);
  if (in(a, 0x800000, 0x9FFFFF)) return read_with(kSccRead, scc_read_offset(a), size);
  if (in(a, 0xA00000, 0xBFFFFF)) return 0;
  if (in(a, 0xE80000, 0xEFFFFF)) return read_with(kViaRead, via_offset(a), size);
  if (in(a, 0xC00000, 0xDFFFFF)) return read_with(kIwmRead, iwm_offset(a), size);
  if (is_interrupt_acknowledge(a)) m68k_take_exception(24 + m68k_cpu.interrupt_mask, 0);
  return 0;
}

void IoWrite(uint32_t a, uint32_t size, uint32_t value) {
  if (in(a, 0x580000, 0x5FFFFF)) return write_with(kScsiWrite, scsi_offset(a), size, value);
  if (in(a, 0x800000, 0x9FFFFF)) return;
  if (in(a, 0xA00000, 0xBFFFFF)) return write_with(kSccWrite, scc_write_offset(a), size, value);
  if (in(a, 0xE80000, 0xEFFFFF)) return write_with(kViaWrite, via_offset(a), size, value);
  if (in(a, 0xC00000, 0xDFFFFF)) return write_with(kIwmWrite, iwm_offset(a), size, value);
  if (is_interrupt_acknowledge(a)) m68k_take_exception(24 + m68k_cpu.interrupt_mask, 0);
}
