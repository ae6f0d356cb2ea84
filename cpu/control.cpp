// MOVEC's control registers, the 68020's 32-bit multiply and divide, and the path of every
// opcode without a handler of its own.
#include <csignal>
#include <cstdio>

#include "cpu/m68k.h"

namespace {

// The stack pointer in use. msp and isp are stored apart from it, so the MOVEC functions below
// choose between this live register and the stored copy by the M bit.
uint32_t& a7() { return m68k_cpu.da_regs[15]; }

constexpr uint32_t kMovecRead = 0x4E7A;
constexpr uint32_t kMovecWrite = 0x4E7B;

// MOVEC with a code that names no register: the PC goes back over the extension word, and the
// illegal-instruction path decides.
void undefined_control_register(uint32_t opcode) {
  // One word back here and one more in m68k_illegal_opcode leave the fetch pointer four bytes
  // lower, on the MOVEC opcode itself.
  m68k_cpu.fetch_pointer -= 2;
  m68k_illegal_opcode(opcode);
}

bool control_register_exists(uint32_t code) {
#if KELB_CPU_68020
  return code <= 0x002 || (code >= 0x800 && code <= 0x804);
#else
  // Masking out bit 11 folds 0x800 and 0x801 onto 0 and 1: 0x801 gives 1 and passes, 0x802 gives 2
  // and is refused.
  return (code & 0x7FF) <= 1;  // SFC, DFC, USP and VBR only
#endif
}

// Replaces all four flags at once, so a caller that must keep one has to pass its old value, as
// the divide overflow does with Z.
void set_nzvc(bool n, bool z, bool v, bool c) {
  m68k_flag_image.cznv = (c ? kFlagC : 0) | (z ? kFlagZ : 0) | (n ? kFlagN : 0) | (v ? kFlagV : 0);
}

// The absolute value of a signed long. Widening before the negation matters for 0x80000000, whose
// magnitude 0x80000000 does not fit in an int32_t.
uint64_t magnitude32(uint32_t value) {
  return (value & 0x80000000u) ? static_cast<uint64_t>(-static_cast<int64_t>(static_cast<int32_t>(value)))
                               : value;
}

}  // namespace

void m68k_write_control_reg(uint32_t code, uint32_t& reg) {
  if (!control_register_exists(code)) return undefined_control_register(kMovecWrite);
  const uint32_t value = reg;
  switch (code) {
    // The masks drop the bits that are not kept: after writing 0xFFFFFFFF, SFC reads back as 7,
    // CACR as 3 and CAAR as 0xFC.
    case 0x000: m68k_cpu.sfc = value & 7; break;
    case 0x001: m68k_cpu.dfc = value & 7; break;
    case 0x002: m68k_cacr = value & 3; break;
    case 0x800: m68k_cpu.usp = value; break;
    case 0x801: m68k_cpu.vbr = value; break;
    case 0x802: m68k_caar = value & 0xFC; break;
    case 0x803:
      m68k_cpu.msp = value;
      // With M set the master stack is the one in use, so A7 must change too; otherwise the next
      // push would still go to the old stack. ISP below is the mirror case.
      if (m68k_cpu.m) a7() = value;
      break;
    case 0x804:
      m68k_cpu.isp = value;
      if (!m68k_cpu.m) a7() = value;
      break;
  }
}

void m68k_read_control_reg(uint32_t code, uint32_t& reg) {
  if (!control_register_exists(code)) return undefined_control_register(kMovecRead);
  switch (code) {
    case 0x000: reg = m68k_cpu.sfc; break;
    case 0x001: reg = m68k_cpu.dfc; break;
    case 0x002: reg = m68k_cacr; break;
    case 0x800: reg = m68k_cpu.usp; break;
    case 0x801: reg = m68k_cpu.vbr; break;
    case 0x802: reg = m68k_caar; break;
    // Pushes and pops move A7 alone, so for the active stack the stored copy may be out of date
    // and A7 gives the value.
    case 0x803: reg = m68k_cpu.m ? a7() : m68k_cpu.msp; break;
    case 0x804: reg = m68k_cpu.m ? m68k_cpu.isp : a7(); break;
  }
}

void m68k_multiply_long(uint32_t, uint32_t source, uint32_t extension) {
  uint32_t& low = m68k_cpu.da_regs[(extension >> 12) & 7];
  uint32_t& high = m68k_cpu.da_regs[extension & 7];
  const bool is_signed = extension & 0x800;
  const bool wide = extension & 0x400;
  uint64_t product;
  bool fits;
  if (is_signed) {
    product = magnitude32(source) * magnitude32(low);
    // The magnitudes multiply to at most 2^62, so nothing is lost before the sign is put back by
    // two's complement.
    if ((source ^ low) & 0x80000000u) product = ~product + 1;
    // A signed product fits a long when its upper half repeats bit 31. 0x10000 times 0x8000 is
    // 0x80000000 with an upper half of 0: it fits unsigned, but overflows signed.
    const uint32_t sign_extension = (product & 0x80000000u) ? 0xFFFFFFFFu : 0;
    fits = static_cast<uint32_t>(product >> 32) == sign_extension;
  } else {
    product = static_cast<uint64_t>(source) * low;
    fits = (product >> 32) == 0;
  }
  // N and Z describe what is stored: the 64-bit product in the wide form, its low long
  // otherwise (a product that does not fit may still leave 0 in Dl).
  const uint64_t stored = wide ? product : product & 0xFFFFFFFFu;
  set_nzvc(stored >> (wide ? 63 : 31), stored == 0, !wide && !fits, false);
  // The high half goes first: if the extension names one register for both halves, the low half is
  // what remains.
  if (wide) high = static_cast<uint32_t>(product >> 32);
  low = static_cast<uint32_t>(product);
}

void m68k_divide_long(uint32_t, uint32_t divisor, uint32_t extension, uint32_t pc) {
  // Tested before any register is touched, so the exception leaves both operands as they were.
  if (divisor == 0) return m68k_take_exception(kVectorDivideByZero, pc - 2);
  uint32_t& quotient_reg = m68k_cpu.da_regs[(extension >> 12) & 7];
  uint32_t& remainder_reg = m68k_cpu.da_regs[extension & 7];
  const bool is_signed = extension & 0x800;
  const bool wide = extension & 0x400;
  const uint32_t low = quotient_reg;
  uint32_t high = wide ? remainder_reg : 0;
  // The short signed form divides a 32-bit dividend, widened here by its sign; the wide form takes
  // its upper half from the remainder register.
  if (is_signed && !wide) high = (low & 0x80000000u) ? 0xFFFFFFFFu : 0;
  const uint64_t dividend = static_cast<uint64_t>(high) << 32 | low;

  uint32_t quotient, remainder;
  if (!is_signed) {
    // An upper half not below the divisor means a quotient of 2^32 or more: 0x1_00000000 / 1 stops
    // here. Overflow leaves both registers unchanged, sets N and V, keeps Z and clears C.
    if (high >= divisor) return set_nzvc(true, m68k_flag_image.cznv & kFlagZ, true, false);
    quotient = static_cast<uint32_t>(dividend / divisor);
    remainder = static_cast<uint32_t>(dividend % divisor);
  } else {
    const bool dividend_negative = dividend >> 63;
    const bool quotient_negative = dividend_negative != ((divisor >> 31) != 0);
    const uint64_t dividend_magnitude = dividend_negative ? ~dividend + 1 : dividend;
    const uint64_t divisor_magnitude = magnitude32(divisor);
    // A negative quotient may reach 2^31, a positive one only 2^31 - 1. So 0x80000000 / 1 is
    // accepted as a signed division, while 0x80000000 / -1 overflows.
    const bool overflow = (dividend_magnitude >> 32) >= divisor_magnitude ||
                          dividend_magnitude / divisor_magnitude > (quotient_negative ? 0x80000000u : 0x7FFFFFFFu);
    if (overflow) return set_nzvc(true, m68k_flag_image.cznv & kFlagZ, true, false);
    const uint64_t q = dividend_magnitude / divisor_magnitude;
    const uint64_t r = dividend_magnitude % divisor_magnitude;
    quotient = static_cast<uint32_t>(quotient_negative ? ~q + 1 : q);
    // The remainder takes the dividend's sign: -7 / 2 gives quotient -3 and remainder -1.
    remainder = static_cast<uint32_t>(dividend_negative ? ~r + 1 : r);
  }
  set_nzvc(quotient >> 31, quotient == 0, false, false);
  // The quotient is written last, so it survives when both fields name the same register, as in
  // the forms that give no remainder.
  remainder_reg = remainder;
  quotient_reg = quotient;
}

void m68k_illegal_opcode(uint32_t opcode) {
  // Steps back over the opcode word, so that the hooks and the exception see the fetch pointer at
  // the instruction and not behind it.
  m68k_cpu.fetch_pointer -= 2;
  if ((opcode & 0xF000) == 0xA000) {
    // A hook that returns true has dealt with the word, and no exception follows.
    if (m68k_hooks.a_line_trap()) return;
    return m68k_take_exception(kVectorLine1010, 0);
  }
  if (m68k_hooks.illegal_word()) return;
  if (opcode == kMovecWrite) return m68k_take_exception(kVectorIllegalInstruction, 0);
  m68k_hooks.restore_console();
  std::fprintf(stderr, "Kelb: Illegal instruction: %04x at %08lx\n", static_cast<unsigned>(opcode),
               static_cast<unsigned long>(m68k_get_program_counter()));
  std::raise(SIGUSR2);
}
