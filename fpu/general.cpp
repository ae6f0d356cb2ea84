// The general class of the 68881: moves into and out of the data registers, the constant ROM,
// the arithmetic operations and the multiple-register moves of the data and control registers.
#include <array>
#include <cmath>
#include <limits>

#include "cpu/m68k.h"
#include "cpu/register_lists.h"
#include "fpu/fpu.h"

namespace {

double& fp(uint32_t n) { return m68k_cpu.fp[n & 7]; }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The condition bits of a result replace the whole status register: N for a value below zero and
// for a NaN, Z for a zero of either sign, and NAN for a NaN, so that the unordered predicates
// see it.
uint32_t condition_of(double r) {
  if (std::isnan(r)) return kFpsrN | kFpsrNan;
  return (r == 0 ? kFpsrZ : 0) | (r < 0 ? kFpsrN : 0);
}

void set_condition(double r) { m68k_cpu.fpsr = condition_of(r); }

// FCMP compares directly, without forming d - s, whose infinities and roundings would lie
// (+inf - +inf is a NaN): the bits are those of the exact difference.
uint32_t comparison_of(double d, double s) {
  if (std::isunordered(d, s)) return kFpsrN | kFpsrNan;
  return (d == s ? kFpsrZ : 0) | (d < s ? kFpsrN : 0);
}

// FGETEXP and FGETMAN take frexp's parts, so 0 has the exponent -1; an infinity or a NaN has
// neither and gives a NaN.
double get_exponent(double s) {
  if (!std::isfinite(s)) return kNaN;
  int e = 0;
  std::frexp(s, &e);
  return e - 1;
}

double get_mantissa(double s) {
  if (!std::isfinite(s)) return kNaN;
  int e = 0;
  return 2 * std::frexp(s, &e);
}

using Monadic = double (*)(double s);
using Dyadic = double (*)(double d, double s);

enum class Kind : uint8_t { kUnsupported, kMonadic, kDyadic, kSinCos, kCompare, kTest };

struct Operation {
  Kind kind = Kind::kUnsupported;
  Monadic monadic = nullptr;
  Dyadic dyadic = nullptr;
};

constexpr Operation monadic(Monadic f) { return {Kind::kMonadic, f, nullptr}; }
constexpr Operation dyadic(Dyadic f) { return {Kind::kDyadic, nullptr, f}; }

// The operation codes (extension bits 6-0). FMOD and FREM are exact remainders (the quotient
// truncated and rounded to even); the logarithms and exponentials near 0 and 1 have their own
// library calls, which keep the small results the plain formulas would lose.
constexpr auto kOperations = [] {
  std::array<Operation, 128> table{};
  table[0x00] = monadic([](double s) { return s; });
  table[0x01] = monadic([](double s) { return std::nearbyint(s); });
  table[0x02] = monadic([](double s) { return std::sinh(s); });
  table[0x03] = monadic([](double s) { return std::trunc(s); });
  table[0x04] = monadic([](double s) { return std::sqrt(s); });
  table[0x06] = monadic([](double s) { return std::log1p(s); });
  table[0x08] = monadic([](double s) { return std::expm1(s); });
  table[0x09] = monadic([](double s) { return std::tanh(s); });
  table[0x0A] = monadic([](double s) { return std::atan(s); });
  table[0x0C] = monadic([](double s) { return std::asin(s); });
  table[0x0D] = monadic([](double s) { return std::atanh(s); });
  table[0x0E] = monadic([](double s) { return std::sin(s); });
  table[0x0F] = monadic([](double s) { return std::tan(s); });
  table[0x10] = monadic([](double s) { return std::exp(s); });
  table[0x11] = monadic([](double s) { return std::pow(2.0, s); });
  table[0x12] = monadic([](double s) { return std::pow(10.0, s); });
  table[0x14] = monadic([](double s) { return std::log(s); });
  table[0x15] = monadic([](double s) { return std::log10(s); });
  table[0x16] = monadic([](double s) { return std::log2(s); });
  table[0x18] = monadic([](double s) { return std::fabs(s); });
  table[0x19] = monadic([](double s) { return std::cosh(s); });
  table[0x1A] = monadic([](double s) { return -s; });
  table[0x1C] = monadic([](double s) { return std::acos(s); });
  table[0x1D] = monadic([](double s) { return std::cos(s); });
  table[0x1E] = monadic(get_exponent);
  table[0x1F] = monadic(get_mantissa);
  table[0x20] = dyadic([](double d, double s) { return d / s; });
  table[0x21] = dyadic([](double d, double s) { return std::fmod(d, s); });
  table[0x22] = dyadic([](double d, double s) { return d + s; });
  table[0x23] = dyadic([](double d, double s) { return d * s; });
  table[0x24] = dyadic([](double d, double s) { return d / s; });  // FSGLDIV, no single rounding
  table[0x25] = dyadic([](double d, double s) { return std::remainder(d, s); });
  table[0x26] = dyadic(fpu_scale);
  table[0x27] = dyadic([](double d, double s) { return d * s; });  // FSGLMUL, no single rounding
  table[0x28] = dyadic([](double d, double s) { return d - s; });
  for (uint32_t code = 0x30; code <= 0x37; ++code) table[code] = {Kind::kSinCos, nullptr, nullptr};
  table[0x38] = {Kind::kCompare, nullptr, nullptr};
  table[0x3A] = {Kind::kTest, nullptr, nullptr};
  return table;
}();

// The constant ROM of FMOVECR by offset: the nearest doubles of the constants it holds.
struct Constant {
  uint32_t offset;
  double value;
};
constexpr Constant kConstants[] = {
    {0x00, 3.14159265358979323846},   // pi
    {0x0B, 0.30102999566398119521},   // log10(2)
    {0x0C, 2.71828182845904523536},   // e
    {0x0D, 1.44269504088896340736},   // log2(e)
    {0x0E, 0.43429448190325182765},   // log10(e)
    {0x0F, 0.0},
    {0x30, 0.69314718055994530942},   // ln 2
    {0x31, 2.30258509299404568402},   // ln 10
    {0x32, 1e0},   {0x33, 1e1},   {0x34, 1e2},  {0x35, 1e4},   {0x36, 1e8},
    {0x37, 1e16},  {0x38, 1e32},  {0x39, 1e64}, {0x3A, 1e128}, {0x3B, 1e256},
};

bool move_constant(uint32_t extension) {
  for (const Constant& constant : kConstants) {
    if (constant.offset != (extension & 0x7F)) continue;
    fp(extension >> 7) = constant.value;
    set_condition(constant.value);
    return true;
  }
  return false;
}

bool operate(uint32_t opcode, uint32_t extension) {
  const Operation& operation = kOperations[extension & 0x7F];
  if (operation.kind == Kind::kUnsupported) return false;
  double s;
  if (!fpu_load_operand(opcode, extension, s)) return false;
  double& destination = fp(extension >> 7);
  switch (operation.kind) {
    case Kind::kMonadic: destination = operation.monadic(s); break;
    case Kind::kDyadic: destination = operation.dyadic(destination, s); break;
    case Kind::kSinCos:
      destination = std::sin(s);
      fp(extension) = std::cos(s);
      break;
    case Kind::kCompare: m68k_cpu.fpsr = comparison_of(destination, s); return true;
    case Kind::kTest: set_condition(s); return true;
    case Kind::kUnsupported: return false;
  }
  set_condition(destination);
  return true;
}

bool move_to_memory(uint32_t opcode, uint32_t extension) {
  return fpu_store_operand(fp(extension >> 7), opcode, extension);
}

// FMOVEM of FPCR, FPSR and FPIAR (extension bits 12, 11 and 10), always in that order.
bool move_control_registers(uint32_t opcode, uint32_t extension) {
  uint32_t* selected[3];
  uint32_t count = 0;
  if (extension & 0x1000) selected[count++] = &m68k_cpu.fpcr;
  if (extension & 0x0800) selected[count++] = &m68k_cpu.fpsr;
  if (extension & 0x0400) selected[count++] = &m68k_cpu.fpiar;
  const bool to_memory = extension & 0x2000;
  const uint32_t mode = (opcode >> 3) & 7;
  const uint32_t n = opcode & 7;

  if (mode == 0 || mode == 1) {  // Dn, An: the last register moved to it remains
    uint32_t& general = m68k_cpu.da_regs[mode * 8 + n];
    for (uint32_t i = 0; i < count; ++i) {
      if (to_memory) general = *selected[i];
      else *selected[i] = general;
    }
    return true;
  }
  if (mode == 7 && n == 4) {  // immediate: one long word each; towards it nothing is done
    if (!to_memory)
      for (uint32_t i = 0; i < count; ++i) *selected[i] = m68k_fetch_long();
    return true;
  }
  uint32_t address;
  if (!fpu_control_address(opcode, address)) return false;
  if (mode == 4) address -= 4 * count;
  const uint32_t start = address;
  for (uint32_t i = 0; i < count; ++i, address += 4) {
    if (to_memory) WriteLong(address, *selected[i]);
    else *selected[i] = ReadLong(address);
  }
  if (mode == 3) m68k_areg(n) = address;
  if (mode == 4) m68k_areg(n) = start;
  return true;
}

void write_extended(uint32_t address, double value) {
  uint32_t words[3];
  fpu_to_extended(value, words);
  for (uint32_t i = 0; i < 3; ++i) WriteLong(address + 4 * i, words[i]);
}

double read_extended(uint32_t address) {
  const uint32_t w1 = ReadLong(address);
  const uint32_t w2 = ReadLong(address + 4);
  return fpu_from_extended(w1, w2, ReadLong(address + 8));
}

// FMOVEM of the data registers, 12 bytes each in the extended format. The list mode (extension
// bits 12-11) chooses the walk: downwards from the address with the highest-numbered register
// first, or upwards with the lowest first; FP0 lies lowest either way.
bool move_data_registers(uint32_t opcode, uint32_t extension) {
  uint32_t address;
  if (!fpu_control_address(opcode, address)) return false;
  const bool to_memory = extension & 0x2000;
  const uint32_t list_mode = (extension >> 11) & 3;
  const bool downwards = list_mode < 2;
  uint32_t list = (list_mode & 1) ? m68k_dreg((extension >> 4) & 7) & 0xFF : extension & 0xFF;
  while (list != 0) {
    if (downwards) {
      double& reg = fp(static_cast<uint32_t>(fpu_list_top_bit[list]));
      address -= 12;
      if (to_memory) {
        uint32_t words[3];
        fpu_to_extended(reg, words);
        for (int i = 2; i >= 0; --i) WriteLong(address + 4 * static_cast<uint32_t>(i), words[i]);
      } else {
        const uint32_t w3 = ReadLong(address + 8);
        const uint32_t w2 = ReadLong(address + 4);
        reg = fpu_from_extended(ReadLong(address), w2, w3);
      }
    } else {
      double& reg = fp(static_cast<uint32_t>(fpu_list_top_bit_mirror[list]));
      if (to_memory) write_extended(address, reg);
      else reg = read_extended(address);
      address += 12;
    }
    list = static_cast<uint32_t>(fpu_list_rest[list]);
  }
  const uint32_t mode = (opcode >> 3) & 7;
  if (mode == 3 || mode == 4) m68k_areg(opcode & 7) = address;
  return true;
}

bool execute(uint32_t opcode, uint32_t extension) {
  switch (extension >> 13) {
    case 0:
    case 2:
      if ((extension & 0xFC00) == 0x5C00) return move_constant(extension);
      return operate(opcode, extension);
    case 3: return move_to_memory(opcode, extension);
    case 4:
    case 5: return move_control_registers(opcode, extension);
    case 6:
    case 7: return move_data_registers(opcode, extension);
    default: return false;
  }
}

}  // namespace

void fpu_unsupported(uint32_t opcode, uint32_t extension_address) {
  m68k_set_program_counter(extension_address);
  m68k_illegal_opcode(opcode);
}

void fpu_general(uint32_t opcode, uint32_t extension) {
  const uint32_t extension_address = m68k_get_program_counter() - 2;
  if (!execute(opcode, extension)) fpu_unsupported(opcode, extension_address);
}
