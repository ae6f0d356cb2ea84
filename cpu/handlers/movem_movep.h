// Handlers of MOVEM and MOVEP.
#pragma once

#include "cpu/handlers/operands.h"
#include "cpu/register_lists.h"

namespace m68k_ops {

// Calls transfer(r) for every register that a MOVEM mask selects, r indexing da_regs (0-7 D0-D7,
// 8-15 A0-A7), visiting only the set bits: the low byte first, then the high byte. The mask of
// the -(An) form is mirrored: its low byte names A7 to A0, its high byte D7 to D0.
template <bool Predecrement, typename Transfer>
M68K_INLINE void movem_walk(uint32_t mask, Transfer transfer) {
  const int32_t* const number = Predecrement ? m68k_movem_lowest_bit_mirror : m68k_movem_lowest_bit;
  constexpr uint32_t low_group = Predecrement ? 8 : 0;
  constexpr uint32_t high_group = Predecrement ? 0 : 8;
  for (uint32_t bits = mask & 0xFF; bits != 0; bits = static_cast<uint32_t>(m68k_movem_rest[bits]))
    transfer(low_group + static_cast<uint32_t>(number[bits]));
  for (uint32_t bits = (mask >> 8) & 0xFF; bits != 0; bits = static_cast<uint32_t>(m68k_movem_rest[bits]))
    transfer(high_group + static_cast<uint32_t>(number[bits]));
}

}  // namespace m68k_ops

// MOVEM registers to memory. The mask word comes first, then the effective address's words.
// -(An) writes downwards from An and sets An once at the end, so every value written (An's own
// among them) is the register as it was before the instruction.
template <>
struct M68kFamily<MN_MVMLE> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    static_assert(F.src_mode == kModeExt16 && (F.size == 1 || F.size == 2));
    constexpr int Z = F.size;
    constexpr uint32_t step = SizeOf<Z>::bytes;
    const uint32_t mask = m68k_fetch_word();
    if constexpr (F.dst_mode == kModeApdi) {
      const uint32_t n = field3<F.dst_pos>(opcode);
      uint32_t address = A(n);
      movem_walk<true>(mask, [&](uint32_t r) [[gnu::always_inline]] {
        address -= step;
        write_memory<Z>(address, m68k_cpu.da_regs[r] & kMask<Z>);
      });
      A(n) = address;
    } else {
      uint32_t address = ea_address<F.dst_mode, F.dst_pos, Z>(opcode);
      movem_walk<false>(mask, [&](uint32_t r) [[gnu::always_inline]] {
        write_memory<Z>(address, m68k_cpu.da_regs[r] & kMask<Z>);
        address += step;
      });
    }
  }
};

// MOVEM memory to registers: words are sign-extended into the whole register. The address is
// formed once after the mask word (so a PC-relative base is the word after the mask); (An)+
// sets An to the final address, replacing a value loaded into An itself.
template <>
struct M68kFamily<MN_MVMEL> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    static_assert(F.src_mode == kModeExt16 && (F.size == 1 || F.size == 2));
    constexpr int Z = F.size;
    constexpr uint32_t step = SizeOf<Z>::bytes;
    const uint32_t mask = m68k_fetch_word();
    const auto load = [](uint32_t address, uint32_t r) [[gnu::always_inline]] {
      m68k_cpu.da_regs[r] = sext<Z>(read_memory<Z>(address));
    };
    constexpr bool post_increment = F.dst_mode == kModeAipi;
    uint32_t address;
    if constexpr (post_increment) address = A(field3<F.dst_pos>(opcode));
    else address = ea_address<F.dst_mode, F.dst_pos, Z>(opcode);
    movem_walk<false>(mask, [&](uint32_t r) [[gnu::always_inline]] {
      load(address, r);
      address += step;
    });
    if constexpr (post_increment) A(field3<F.dst_pos>(opcode)) = address;
  }
};

// MOVEP moves the bytes of a word or long, most significant first, one byte access each at every
// second address from An + d16; the bytes in between are not touched.

// MOVEP.W and MOVEP.L memory to register: MOVEP.W keeps bits 31-16.
template <>
struct M68kFamily<MN_MVPMR> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    static_assert(F.src_mode == kModeAd16 && F.dst_mode == kModeDreg);
    constexpr int Z = F.size;
    const uint32_t address = ea_address<F.src_mode, F.src_pos, Z>(opcode);
    uint32_t value = 0;
    for (uint32_t lane = 0; lane < SizeOf<Z>::bytes; ++lane) value = (value << 8) | ReadByte(address + 2 * lane);
    write_dreg<Z>(field3<F.dst_pos>(opcode), value);
  }
};

// MOVEP.W and MOVEP.L register to memory.
template <>
struct M68kFamily<MN_MVPRM> {
  template <M68kForm F>
  static void run(uint32_t opcode) {
    using namespace m68k_ops;
    static_assert(F.src_mode == kModeDreg && F.dst_mode == kModeAd16);
    constexpr int Z = F.size;
    const uint32_t value = D(field3<F.src_pos>(opcode));
    const uint32_t address = ea_address<F.dst_mode, F.dst_pos, Z>(opcode);
    for (uint32_t lane = 0; lane < SizeOf<Z>::bytes; ++lane) {
      const uint32_t shift = 8 * (SizeOf<Z>::bytes - 1 - lane);
      WriteByte(address + 2 * lane, (value >> shift) & 0xFF);
    }
  }
};
