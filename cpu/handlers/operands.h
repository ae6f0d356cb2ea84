// The operand machinery shared by all opcode handlers: effective addresses with their extension
// words, operand reads and writes at a size, and the flag bits.
#pragma once

#include <cstdint>

#include "cpu/build_switches.h"
#include "cpu/decoder.h"
#include "cpu/effective_address.h"
#include "cpu/handlers/form.h"
#include "cpu/m68k.h"

extern const int32_t m68k_quick_values[8];

// The low-order byte of the next instruction-stream word; the fetch pointer moves by a word.
M68K_INLINE uint32_t m68k_fetch_byte() { return m68k_fetch_word() & 0xFF; }

namespace m68k_ops {

template <int Z>
struct SizeOf;
template <>
struct SizeOf<0> {
  static constexpr uint32_t mask = 0xFF, msb = 0x80, bytes = 1, bits = 8;
};
template <>
struct SizeOf<1> {
  static constexpr uint32_t mask = 0xFFFF, msb = 0x8000, bytes = 2, bits = 16;
};
template <>
struct SizeOf<2> {
  static constexpr uint32_t mask = 0xFFFFFFFF, msb = 0x80000000, bytes = 4, bits = 32;
};

template <int Z>
constexpr uint32_t kMask = SizeOf<Z>::mask;
template <int Z>
constexpr uint32_t kMsb = SizeOf<Z>::msb;

// Sign-extends a value of size Z to 32 bits.
template <int Z>
M68K_INLINE uint32_t sext(uint32_t v) {
  if constexpr (Z == 0) return sext8(v);
  else if constexpr (Z == 1) return sext16(v);
  else return v;
}

M68K_INLINE uint32_t& D(uint32_t n) { return m68k_cpu.da_regs[n]; }
M68K_INLINE uint32_t& A(uint32_t n) { return m68k_cpu.da_regs[8 + n]; }

template <int Pos>
M68K_INLINE uint32_t field3(uint32_t opcode) {
  static_assert(Pos >= 0 && Pos <= 13, "a register field has a position");
  return (opcode >> Pos) & 7;
}

template <int Z>
M68K_INLINE uint32_t read_memory(uint32_t address) {
  if constexpr (Z == 0) return ReadByte(address);
  else if constexpr (Z == 1) return ReadWord(address);
  else return ReadLong(address);
}

template <int Z>
M68K_INLINE void write_memory(uint32_t address, uint32_t value) {
  if constexpr (Z == 0) WriteByte(address, value);
  else if constexpr (Z == 1) WriteWord(address, value);
  else WriteLong(address, value);
}

// Replaces only the bits of the size in a data register.
template <int Z>
M68K_INLINE void write_dreg(uint32_t n, uint32_t value) {
  if constexpr (Z == 2) D(n) = value;
  else D(n) = (D(n) & ~kMask<Z>) | (value & kMask<Z>);
}

// The step of (An)+ and -(An) for an operand of size Z: a byte moves A7 by 2 (the values of
// m68k_byte_steps), so that the stack pointer stays even.
template <int Z>
M68K_INLINE uint32_t address_step(uint32_t n) {
  if constexpr (Z == 0) return n == 7 ? 2 : 1;
  else return SizeOf<Z>::bytes;
}

M68K_INLINE constexpr bool is_memory_mode(int mode) { return mode >= kModeAind && mode <= kModePC8r; }

// The address of a memory operand; reads its extension words and performs the register step.
template <int Mode, int Pos, int Z>
M68K_INLINE uint32_t ea_address(uint32_t opcode) {
  if constexpr (Mode == kModeAind) {
    return A(field3<Pos>(opcode));
  } else if constexpr (Mode == kModeAipi) {
    const uint32_t n = field3<Pos>(opcode);
    const uint32_t address = A(n);
    A(n) = address + address_step<Z>(n);
    return address;
  } else if constexpr (Mode == kModeApdi) {
    const uint32_t n = field3<Pos>(opcode);
    return A(n) -= address_step<Z>(n);
  } else if constexpr (Mode == kModeAd16) {
    const uint32_t base = A(field3<Pos>(opcode));
    return base + sext16(m68k_fetch_word());
  } else if constexpr (Mode == kModeAd8r) {
    return m68k_indexed_address(A(field3<Pos>(opcode)));
  } else if constexpr (Mode == kModeAbsw) {
    return sext16(m68k_fetch_word());
  } else if constexpr (Mode == kModeAbsl) {
    return m68k_fetch_long();
  } else if constexpr (Mode == kModePC16) {
    const uint32_t base = m68k_get_program_counter();
    return base + sext16(m68k_fetch_word());
  } else if constexpr (Mode == kModePC8r) {
    return m68k_indexed_address(m68k_get_program_counter());
  } else {
    static_assert(is_memory_mode(Mode), "not a memory mode");
    return 0;
  }
}

// An immediate of size Z from the instruction stream.
template <int Z>
M68K_INLINE uint32_t fetch_immediate() {
  if constexpr (Z == 0) return m68k_fetch_byte();
  else if constexpr (Z == 1) return m68k_fetch_word();
  else return m68k_fetch_long();
}

// The value of an immediate taken from an opcode field.
template <int Kind, int Pos>
M68K_INLINE uint32_t field_value(uint32_t opcode) {
  if constexpr (Kind == kKindImmediate8) return sext8(opcode >> Pos);
  // The value of m68k_quick_values for the field, computed so the compiler knows it is 1 to 8.
  else if constexpr (Kind == kKindQuick) return (((opcode >> Pos) - 1) & 7) + 1;
  else if constexpr (Kind == kKindTrap) return (opcode >> Pos) & 15;
  else if constexpr (Kind == kKindBreakpoint) return (opcode >> Pos) & 7;
  else return (opcode >> Pos) & 63;
}

// Reads an operand completely (extension words, address, read, register step) and returns its
// value at size Z, zero-extended.
template <int Mode, int Pos, int Kind, int Z>
M68K_INLINE uint32_t read_operand(uint32_t opcode) {
  if constexpr (Mode == kModeDreg) return D(field3<Pos>(opcode)) & kMask<Z>;
  else if constexpr (Mode == kModeAreg) return A(field3<Pos>(opcode)) & kMask<Z>;
  else if constexpr (Mode == kModeAipi) {
    // The register steps once the operand has been read.
    const uint32_t n = field3<Pos>(opcode);
    const uint32_t value = read_memory<Z>(A(n));
    A(n) += address_step<Z>(n);
    return value;
  } else if constexpr (is_memory_mode(Mode)) return read_memory<Z>(ea_address<Mode, Pos, Z>(opcode));
  else if constexpr (Mode == kModeImmd) return fetch_immediate<Z>();
  else if constexpr (Mode == kModeExt8) return m68k_fetch_byte();
  else if constexpr (Mode == kModeExt16) return m68k_fetch_word();
  else if constexpr (Mode == kModeExt32) return m68k_fetch_long();
  else if constexpr (Mode == kModeField) return field_value<Kind, Pos>(opcode) & kMask<Z>;
  else static_assert(Mode == kModeDreg, "operand mode without a value");
}

template <M68kForm F, int Z = F.size>
M68K_INLINE uint32_t read_source(uint32_t opcode) {
  return read_operand<F.src_mode, F.src_pos, F.src_kind, Z>(opcode);
}

// A destination: a register number, or the address of a memory operand.
template <int Mode, int Z>
struct Location {
  uint32_t where;

  M68K_INLINE uint32_t load() const {
    if constexpr (Mode == kModeDreg) return D(where) & kMask<Z>;
    else if constexpr (Mode == kModeAreg) return A(where) & kMask<Z>;
    else return read_memory<Z>(where);
  }

  // A data register keeps the bits above the size; an address register is written whole.
  M68K_INLINE void store(uint32_t value) const {
    if constexpr (Mode == kModeDreg) write_dreg<Z>(where, value);
    else if constexpr (Mode == kModeAreg) A(where) = value;
    else write_memory<Z>(where, value);
  }
};

// Takes the operand's extension words and address; an (An)+ register steps here already, so a
// written operand steps before the flags and the write, and a read-modify-write operand is
// written at the address it was read from.
template <int Mode, int Pos, int Z>
M68K_INLINE Location<Mode, Z> locate(uint32_t opcode) {
  if constexpr (Mode == kModeDreg || Mode == kModeAreg) return {field3<Pos>(opcode)};
  else return {ea_address<Mode, Pos, Z>(opcode)};
}

template <M68kForm F, int Z = F.size>
M68K_INLINE Location<F.dst_mode, Z> locate_dest(uint32_t opcode) {
  return locate<F.dst_mode, F.dst_pos, Z>(opcode);
}

template <M68kForm F, int Z = F.size>
M68K_INLINE Location<F.src_mode, Z> locate_source(uint32_t opcode) {
  return locate<F.src_mode, F.src_pos, Z>(opcode);
}

// Flag bits of the image, built without branches.
M68K_INLINE uint32_t flag_c(uint32_t bit) { return bit; }
M68K_INLINE uint32_t flag_z(uint32_t bit) { return bit << 6; }
M68K_INLINE uint32_t flag_n(uint32_t bit) { return bit << 7; }
M68K_INLINE uint32_t flag_v(uint32_t bit) { return bit << 11; }

// On an x86-64 host the condition codes of the common operations come from the host's own
// flags: CF, ZF, SF and OF mean there what C, Z, N and V mean here, and LAHF with SETO reads them
// in two instructions. Elsewhere, and as the reference for the tests, they are computed.
#define M68K_HOST_FLAGS KELB_FAST_PATHS

// N and Z of a result of size Z.
template <int Z>
M68K_INLINE uint32_t nz_flags_computed(uint32_t result) {
  return flag_z((result & kMask<Z>) == 0) | flag_n((result >> (SizeOf<Z>::bits - 1)) & 1);
}

#if M68K_HOST_FLAGS
template <int Z>
M68K_INLINE uint32_t nz_flags_host(uint32_t result) {
  uint32_t ax;
  if constexpr (Z == 0) asm("testb %b1, %b1\n\tlahf" : "=a"(ax) : "q"(result) : "cc");
  else if constexpr (Z == 1) asm("testw %w1, %w1\n\tlahf" : "=a"(ax) : "r"(result) : "cc");
  else asm("testl %1, %1\n\tlahf" : "=a"(ax) : "r"(result) : "cc");
  return (ax >> 8) & (kFlagN | kFlagZ);
}
#endif

template <int Z>
M68K_INLINE uint32_t nz_flags(uint32_t result) {
#if M68K_HOST_FLAGS
  return nz_flags_host<Z>(result);
#else
  return nz_flags_computed<Z>(result);
#endif
}

M68K_INLINE void set_cznv(uint32_t cznv) { m68k_flag_image.cznv = cznv; }
M68K_INLINE void set_x(uint32_t bit) { m68k_flag_image.x = bit; }
M68K_INLINE uint32_t flag_x() { return m68k_flag_image.x & 1; }

// Replaces only the flags in `which`.
M68K_INLINE void set_some_flags(uint32_t which, uint32_t bits) {
  m68k_flag_image.cznv = (m68k_flag_image.cznv & ~which) | (bits & which);
}

// The privilege check of the privileged forms: with S clear the PC goes back to the opcode and
// vector 8 is taken. Returns true when the handler may go on.
M68K_INLINE bool supervisor_or_trap() {
  if (m68k_cpu.s) [[likely]] return true;
  m68k_cpu.fetch_pointer -= 2;
  m68k_take_exception(kVectorPrivilegeViolation, 0);
  return false;
}

// The guest address of the opcode word, read on entry before any extension word.
M68K_INLINE uint32_t opcode_address() { return m68k_get_program_counter() - 2; }

}  // namespace m68k_ops
