// The effective addresses of floating-point operands. The rules are the integer handlers', except
// that (An)+ and -(An) step by the format's size, the PC-relative and immediate modes can also be
// written, and a control address never steps its register.
#include "cpu/effective_address.h"
#include "cpu/m68k.h"
#include "fpu/fpu.h"

namespace {

// Unsupported stands for the mode 7 encodings that name no operand, and for an immediate where a
// control address is wanted.
enum class Place { DataRegister, AddressRegister, Memory, Unsupported };

struct Operand {
  Place place;
  uint32_t reg;      // the register of Dn and An
  uint32_t address;  // the guest address of a memory operand, immediates included
};

// Lies outside the format numbers 0 to 7, so it can travel in the same parameter. It must never
// index a size table, which is why step_of and the immediate case of locate test for it first.
constexpr int kControlAddress = -1;

uint32_t step_of(int format, uint32_t reg) {
  if (format == kControlAddress) return 0;
  return (reg == 7 ? fpu_format_size_a7 : fpu_format_size)[format];
}

// Takes the operand's extension words and address from the opcode's mode and register fields,
// and steps An for (An)+ and -(An) by the format's size. An immediate is the memory at the PC,
// which moves past it; a byte immediate is the low byte of its word.
Operand locate(uint32_t opcode, int format) {
  const uint32_t n = opcode & 7;
  uint32_t& an = m68k_areg(n);
  switch ((opcode >> 3) & 7) {
    case 0: return {Place::DataRegister, n, 0};
    case 1: return {Place::AddressRegister, n, 0};
    case 2: return {Place::Memory, n, an};
    case 3: {
      // The operand lies at the old value of An; the step only prepares the register for the next
      // access.
      const uint32_t address = an;
      an += step_of(format, n);
      return {Place::Memory, n, address};
    }
    case 4: an -= step_of(format, n); return {Place::Memory, n, an};
    case 5: {
      const uint32_t base = an;
      return {Place::Memory, n, base + m68k_ops::sext16(m68k_fetch_word())};
    }
    case 6: return {Place::Memory, n, m68k_indexed_address(an)};
    default: break;
  }
  switch (n) {
    // The sign extension puts the words 0x8000 to 0xFFFF at the top of the address space: 0x8000
    // gives 0xFFFF8000.
    case 0: return {Place::Memory, n, m68k_ops::sext16(m68k_fetch_word())};
    case 1: return {Place::Memory, n, m68k_fetch_long()};
    case 2: {
      // The displacement counts from its own extension word, so the PC is read before the fetch
      // moves it on; read afterwards, the base would be 2 too high.
      const uint32_t base = m68k_get_program_counter();
      return {Place::Memory, n, base + m68k_ops::sext16(m68k_fetch_word())};
    }
    case 3: return {Place::Memory, n, m68k_indexed_address(m68k_get_program_counter())};
    case 4: {
      if (format == kControlAddress) return {Place::Unsupported, n, 0};
      const uint32_t address = m68k_get_program_counter();
      m68k_cpu.fetch_pointer += fpu_format_size_a7[format];
      // Memory is big-endian: for a byte immediate whose word is at 0x1000, the value is read from
      // 0x1001.
      return {Place::Memory, n, format == kFormatByte ? address + 1 : address};
    }
    default: return {Place::Unsupported, n, 0};
  }
}

// Integers are sign-extended before they become doubles, so the word 0xFFFE reads as -2.0. The
// default case takes the two 12-byte formats; the caller must have refused kFormatNone, which
// would be read as packed.
double read_format(uint32_t format, uint32_t address) {
  switch (format) {
    case kFormatLong: return static_cast<int32_t>(ReadLong(address));
    case kFormatSingle: return fpu_from_single(ReadLong(address));
    case kFormatWord: return static_cast<int16_t>(ReadWord(address));
    case kFormatByte: return static_cast<int8_t>(ReadByte(address));
    case kFormatDouble: {
      // A separate statement fixes the order of the two reads, which C++ leaves open between the
      // arguments of one call.
      const uint32_t high = ReadLong(address);
      return fpu_from_double(high, ReadLong(address + 4));
    }
    default: {
      const uint32_t w1 = ReadLong(address);
      const uint32_t w2 = ReadLong(address + 4);
      const uint32_t w3 = ReadLong(address + 8);
      return format == kFormatExtended ? fpu_from_extended(w1, w2, w3) : fpu_from_packed(w1, w2, w3);
    }
  }
}

// Word and byte keep the low bits of the 32-bit integer without saturating: 40000.0 is stored as
// the word 0x9C40, which reads back as -25536.
void write_format(uint32_t format, uint32_t address, double value) {
  uint32_t words[3];
  switch (format) {
    case kFormatLong: return WriteLong(address, fpu_to_integer(value));
    case kFormatSingle: return WriteLong(address, fpu_to_single(value));
    case kFormatWord: return WriteWord(address, fpu_to_integer(value));
    case kFormatByte: return WriteByte(address, fpu_to_integer(value));
    case kFormatDouble:
      fpu_to_double(value, words);
      WriteLong(address, words[0]);
      return WriteLong(address + 4, words[1]);
    default:
      if (format == kFormatExtended) fpu_to_extended(value, words);
      else fpu_to_packed(value, words);
      WriteLong(address, words[0]);
      WriteLong(address + 4, words[1]);
      return WriteLong(address + 8, words[2]);
  }
}

}  // namespace

// With bit 14 clear, bits 12-10 number a source register instead of a format: extension 0x0822
// adds FP2 to FP0, while 0x4822 adds an extended operand from the effective address. On false, out
// is left unwritten, and fpu_general sets back the PC that locate may have moved.
bool fpu_load_operand(uint32_t opcode, uint32_t extension, double& out) {
  if (!(extension & 0x4000)) {
    out = m68k_cpu.fp[(extension >> 10) & 7];
    return true;
  }
  const uint32_t format = (extension >> 10) & 7;
  const Operand operand = locate(opcode, static_cast<int>(format));
  // A data register holds 32 bits, so the double, extended and packed formats are refused here.
  if (operand.place == Place::DataRegister) {
    const uint32_t value = m68k_dreg(operand.reg);
    switch (format) {
      case kFormatLong: out = static_cast<int32_t>(value); return true;
      case kFormatSingle: out = fpu_from_single(value); return true;
      case kFormatWord: out = static_cast<int16_t>(value); return true;
      case kFormatByte: out = static_cast<int8_t>(value); return true;
      default: return false;
    }
  }
  if (operand.place != Place::Memory || format == kFormatNone) return false;
  out = read_format(format, operand.address);
  return true;
}

bool fpu_store_operand(double value, uint32_t opcode, uint32_t extension) {
  const uint32_t format = (extension >> 10) & 7;
  const Operand operand = locate(opcode, static_cast<int>(format));
  if (operand.place == Place::DataRegister) {
    uint32_t& reg = m68k_dreg(operand.reg);
    switch (format) {
      case kFormatLong: reg = fpu_to_integer(value); return true;
      case kFormatSingle: reg = fpu_to_single(value); return true;
      // Word and byte replace only the low part of Dn: storing -1.0 as a byte turns 0x12345678
      // into 0x123456FF.
      case kFormatWord: reg = (reg & 0xFFFF0000u) | (fpu_to_integer(value) & 0xFFFF); return true;
      case kFormatByte: reg = (reg & 0xFFFFFF00u) | (fpu_to_integer(value) & 0xFF); return true;
      default: return false;
    }
  }
  if (operand.place != Place::Memory || format == kFormatNone) return false;
  write_format(format, operand.address, value);
  return true;
}

// For (An)+ and -(An) this gives An as it stands, because the distance depends on the register
// list, which only the caller knows. The caller subtracts for -(An) and writes An back itself: two
// control registers stored with A0 at 0x2000 start at 0x1FF8.
bool fpu_control_address(uint32_t opcode, uint32_t& address) {
  const Operand operand = locate(opcode, kControlAddress);
  if (operand.place != Place::Memory) return false;
  address = operand.address;
  return true;
}
