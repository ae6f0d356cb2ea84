// Handlers of BTST, BCHG, BCLR and BSET (static and dynamic), TAS, and the bit-field
// instructions BFTST, BFEXTU, BFCHG, BFEXTS, BFCLR, BFFFO, BFSET and BFINS.
#pragma once

#include <bit>

#include "cpu/handlers/operands.h"

namespace m68k_ops {

// ---- Single bits ---------------------------------------------------------------------------

struct BitTest {
  static constexpr bool writes = false;
  M68K_INLINE static uint32_t apply(uint32_t value, uint32_t) { return value; }
};
struct BitChange {
  static constexpr bool writes = true;
  M68K_INLINE static uint32_t apply(uint32_t value, uint32_t bit) { return value ^ bit; }
};
struct BitClear {
  static constexpr bool writes = true;
  M68K_INLINE static uint32_t apply(uint32_t value, uint32_t bit) { return value & ~bit; }
};
struct BitSet {
  static constexpr bool writes = true;
  M68K_INLINE static uint32_t apply(uint32_t value, uint32_t bit) { return value | bit; }
};

// The bit number (a whole extension word, or all of Dr) comes first; it counts modulo 32 in a
// data register and modulo 8 in a memory byte or the immediate byte. Only Z changes: it tells
// whether the bit was 0 before the change. BTST #n,#imm and BTST Dr,#imm test the immediate's
// low-order byte; the other memory operands are read once and written back to the same byte,
// the PC-relative ones included.
template <typename Operation>
struct SingleBitHandlers {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    const uint32_t number = read_source<F, 2>(opcode);
    if constexpr (F.dst_mode == kModeDreg) {
      const uint32_t n = field3<F.dst_pos>(opcode);
      const uint32_t bit = 1u << (number & 31);
      const uint32_t value = D(n);
      set_some_flags(kFlagZ, flag_z((value & bit) == 0));
      if constexpr (Operation::writes) D(n) = Operation::apply(value, bit);
    } else if constexpr (F.dst_mode == kModeImmd) {
      static_assert(!Operation::writes, "only BTST takes an immediate operand");
      const uint32_t value = fetch_immediate<0>();
      set_some_flags(kFlagZ, flag_z(((value >> (number & 7)) & 1) == 0));
    } else {
      const auto operand = locate<F.dst_mode, F.dst_pos, 0>(opcode);
      const uint32_t bit = 1u << (number & 7);
      const uint32_t value = operand.load();
      set_some_flags(kFlagZ, flag_z((value & bit) == 0));
      if constexpr (Operation::writes) operand.store(Operation::apply(value, bit));
    }
  }
};

}  // namespace m68k_ops

template <>
struct M68kFamily<MN_BTST> : m68k_ops::SingleBitHandlers<m68k_ops::BitTest> {};
template <>
struct M68kFamily<MN_BCHG> : m68k_ops::SingleBitHandlers<m68k_ops::BitChange> {};
template <>
struct M68kFamily<MN_BCLR> : m68k_ops::SingleBitHandlers<m68k_ops::BitClear> {};
template <>
struct M68kFamily<MN_BSET> : m68k_ops::SingleBitHandlers<m68k_ops::BitSet> {};

// TAS: N and Z from the byte as read, V and C cleared, then bit 7 set; in memory one read and
// one write of the same byte.
template <>
struct M68kFamily<MN_TAS> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    const auto operand = locate_source<F, 0>(opcode);
    const uint32_t value = operand.load();
    set_cznv(nz_flags<0>(value));
    operand.store(value | 0x80);
  }
};

namespace m68k_ops {

// ---- Bit fields ----------------------------------------------------------------------------

// The offset and width that an extension word names. The offset is signed (a register offset
// is its whole value); the width is 1 to 32, 0 and every multiple of 32 meaning 32.
struct BitFieldExtent {
  int32_t offset;
  uint32_t width;
};

M68K_INLINE BitFieldExtent decode_bit_field(uint32_t extension) {
  const uint32_t offset_field = (extension >> 6) & 31;
  const uint32_t offset = (extension & 0x800) ? D(offset_field & 7) : offset_field;
  const uint32_t width_field = extension & 31;
  const uint32_t width = (extension & 0x20) ? D(width_field & 7) : width_field;
  return {static_cast<int32_t>(offset), ((width - 1) & 31) + 1};
}

// The field's low `width` bits set.
M68K_INLINE uint32_t field_mask(uint32_t width) { return 0xFFFFFFFFu >> (32 - width); }

// N from the field's top bit, Z when it is all zeros, V and C cleared.
M68K_INLINE void set_bit_field_flags(uint32_t field, uint32_t width) {
  set_cznv(flag_z(field == 0) | flag_n((field >> (width - 1)) & 1));
}

// A field of a data register: the register rotated left by the offset holds the field in its top
// bits, so a field that runs past bit 0 continues at bit 31.
struct RegisterField {
  uint32_t n;
  uint32_t rotation;  // offset modulo 32
  uint32_t width;

  M68K_INLINE uint32_t load() const { return std::rotl(D(n), static_cast<int>(rotation)) >> (32 - width); }
  M68K_INLINE void store(uint32_t field) const {
    const uint32_t top = field_mask(width) << (32 - width);
    const uint32_t rotated = std::rotl(D(n), static_cast<int>(rotation));
    const uint32_t replaced = (rotated & ~top) | ((field << (32 - width)) & top);
    D(n) = std::rotr(replaced, static_cast<int>(rotation));
  }
};

// A field in memory: the long at B and the byte at B + 4 are read as one 40-bit big-endian
// value, the field starting `bit` bits below its top. A change writes the long back, and the
// fifth byte only when the field reaches into it.
struct MemoryField {
  uint32_t address;  // B
  uint32_t bit;      // 0 to 7
  uint32_t width;
  uint64_t bytes;  // the five bytes as read

  M68K_INLINE uint32_t shift() const { return 40 - bit - width; }
  M68K_INLINE uint32_t load() const { return static_cast<uint32_t>(bytes >> shift()) & field_mask(width); }
  M68K_INLINE void store(uint32_t field) const {
    const uint64_t mask = uint64_t{field_mask(width)} << shift();
    const uint64_t replaced = (bytes & ~mask) | ((uint64_t{field} << shift()) & mask);
    WriteLong(address, static_cast<uint32_t>(replaced >> 8));
    if (bit + width > 32) WriteByte(address + 4, static_cast<uint32_t>(replaced) & 0xFF);
  }
};

M68K_INLINE MemoryField read_memory_field(uint32_t base, BitFieldExtent extent) {
  const uint32_t address = base + static_cast<uint32_t>(extent.offset >> 3);
  const uint32_t high = ReadLong(address);
  const uint32_t low = ReadByte(address + 4);
  return {address, static_cast<uint32_t>(extent.offset) & 7, extent.width, (uint64_t{high} << 8) | low};
}

// What each instruction does with the field F (w bits, zero-extended): the field written back,
// if it changes, and the value for Dn, if it gives one.
enum class FieldResult { kNone, kChanged, kRegister };

struct FieldTest {
  static constexpr FieldResult kind = FieldResult::kNone;
};
struct FieldExtractUnsigned {
  static constexpr FieldResult kind = FieldResult::kRegister;
  M68K_INLINE static uint32_t value(uint32_t field, BitFieldExtent) { return field; }
};
struct FieldExtractSigned {
  static constexpr FieldResult kind = FieldResult::kRegister;
  M68K_INLINE static uint32_t value(uint32_t field, BitFieldExtent extent) {
    const uint32_t sign = 1u << (extent.width - 1);
    return (field ^ sign) - sign;
  }
};
// The whole offset plus the distance of the first 1 from the field's top bit (w for a zero
// field), modulo 2^32.
struct FieldFindFirstOne {
  static constexpr FieldResult kind = FieldResult::kRegister;
  M68K_INLINE static uint32_t value(uint32_t field, BitFieldExtent extent) {
    const uint32_t distance = static_cast<uint32_t>(std::countl_zero(field)) - (32 - extent.width);
    return static_cast<uint32_t>(extent.offset) + distance;
  }
};
struct FieldChange {
  static constexpr FieldResult kind = FieldResult::kChanged;
  M68K_INLINE static uint32_t changed(uint32_t field, uint32_t) { return ~field; }
};
struct FieldClear {
  static constexpr FieldResult kind = FieldResult::kChanged;
  M68K_INLINE static uint32_t changed(uint32_t, uint32_t) { return 0; }
};
struct FieldSet {
  static constexpr FieldResult kind = FieldResult::kChanged;
  M68K_INLINE static uint32_t changed(uint32_t, uint32_t) { return 0xFFFFFFFFu; }
};
// BFINS: the flags describe the inserted value, not the field that was there.
struct FieldInsert {
  static constexpr FieldResult kind = FieldResult::kChanged;
  static constexpr bool flags_from_insert = true;
  M68K_INLINE static uint32_t changed(uint32_t, uint32_t inserted) { return inserted; }
};

template <typename Operation>
constexpr bool kFlagsFromInsert = requires { Operation::flags_from_insert; };

// The common steps: the extension word, then the operand's address, then offset and width; the
// field is read, the flags stored, and then the field or Dn (bits 14-12) is written. Dn is
// written last, so it may also name the field's, the offset's or the width's register.
template <typename Operation, typename Field>
M68K_INLINE void run_bit_field(uint32_t extension, const Field& field, BitFieldExtent extent) {
  const uint32_t register_n = (extension >> 12) & 7;
  const uint32_t value = field.load();
  if constexpr (Operation::kind == FieldResult::kChanged) {
    const uint32_t inserted = D(register_n) & field_mask(extent.width);
    const uint32_t changed = Operation::changed(value, inserted) & field_mask(extent.width);
    set_bit_field_flags(kFlagsFromInsert<Operation> ? changed : value, extent.width);
    field.store(changed);
  } else {
    set_bit_field_flags(value, extent.width);
    if constexpr (Operation::kind == FieldResult::kRegister) D(register_n) = Operation::value(value, extent);
  }
}

template <typename Operation>
struct BitFieldHandlers {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    const uint32_t extension = read_source<F>(opcode);
    if constexpr (F.dst_mode == kModeDreg) {
      const uint32_t n = field3<F.dst_pos>(opcode);
      const BitFieldExtent extent = decode_bit_field(extension);
      const RegisterField field{n, static_cast<uint32_t>(extent.offset) & 31, extent.width};
      run_bit_field<Operation>(extension, field, extent);
    } else {
      const uint32_t base = ea_address<F.dst_mode, F.dst_pos, 2>(opcode);
      const BitFieldExtent extent = decode_bit_field(extension);
      run_bit_field<Operation>(extension, read_memory_field(base, extent), extent);
    }
  }
};

}  // namespace m68k_ops

template <>
struct M68kFamily<MN_BFTST> : m68k_ops::BitFieldHandlers<m68k_ops::FieldTest> {};
template <>
struct M68kFamily<MN_BFEXTU> : m68k_ops::BitFieldHandlers<m68k_ops::FieldExtractUnsigned> {};
template <>
struct M68kFamily<MN_BFCHG> : m68k_ops::BitFieldHandlers<m68k_ops::FieldChange> {};
template <>
struct M68kFamily<MN_BFEXTS> : m68k_ops::BitFieldHandlers<m68k_ops::FieldExtractSigned> {};
template <>
struct M68kFamily<MN_BFCLR> : m68k_ops::BitFieldHandlers<m68k_ops::FieldClear> {};
template <>
struct M68kFamily<MN_BFFFO> : m68k_ops::BitFieldHandlers<m68k_ops::FieldFindFirstOne> {};
template <>
struct M68kFamily<MN_BFSET> : m68k_ops::BitFieldHandlers<m68k_ops::FieldSet> {};
template <>
struct M68kFamily<MN_BFINS> : m68k_ops::BitFieldHandlers<m68k_ops::FieldInsert> {};
