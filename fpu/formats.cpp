// The 68881 memory formats and their conversions to and from host doubles.
//
// Single and extended values are rounded by integer arithmetic on the bits, to nearest with ties
// to even as every other operation rounds, so that the results are those of the host's own
// conversions: values beyond a format's range become its infinity, values below it its denormals
// or a signed zero, and infinities and NaNs keep their meaning. The 80-bit extended format is
// built by hand: the host's wider type keeps its values on the x87 stack, which the calls into
// the memory banks do not preserve.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>

#include "fpu/fpu.h"

const uint32_t fpu_format_size[8] = {4, 4, 12, 12, 2, 8, 1, 0};
const uint32_t fpu_format_size_a7[8] = {4, 4, 12, 12, 2, 8, 2, 0};

namespace {

constexpr uint64_t kDoubleFraction = (1ull << 52) - 1;
constexpr uint64_t kDoubleExponent = 0x7FFull << 52;
constexpr uint64_t kDoubleQuiet = 1ull << 51;
constexpr uint32_t kSingleExponent = 0x7F800000;
constexpr uint32_t kSingleQuiet = 0x00400000;
constexpr uint32_t kExtendedTopExponent = 0x7FFF;
constexpr uint64_t kExtendedIntegerBit = 1ull << 63;

uint64_t bits_of(double value) { return std::bit_cast<uint64_t>(value); }
double double_of(uint64_t bits) { return std::bit_cast<double>(bits); }

// m / 2^shift, rounded to nearest with ties to even.
uint64_t shift_right_rounded(uint64_t m, uint32_t shift) {
  if (shift == 0) return m;
  if (shift > 64) return 0;
  if (shift == 64) return m > kExtendedIntegerBit ? 1 : 0;
  const uint64_t quotient = m >> shift;
  const uint64_t rest = m & ((1ull << shift) - 1);
  const uint64_t half = 1ull << (shift - 1);
  return quotient + ((rest > half || (rest == half && (quotient & 1))) ? 1 : 0);
}

struct IeeeFormat {
  uint32_t fraction_bits;
  uint32_t exponent_bits;
};
constexpr IeeeFormat kSingle{23, 8};
constexpr IeeeFormat kDouble{52, 11};

// A finite non-zero magnitude as m / 2^63 x 2^e, with bit 63 of m set.
struct Magnitude {
  uint64_t m;
  int64_t e;
};

Magnitude normalized(uint64_t m, int64_t e) {
  const int leading = std::countl_zero(m);
  return {m << leading, e - leading};
}

// The finite non-zero double of these bits as a magnitude.
Magnitude magnitude_of_double(uint64_t bits) {
  const uint32_t exponent = static_cast<uint32_t>(bits >> 52) & 0x7FF;
  const uint64_t fraction = bits & kDoubleFraction;
  // value = significand x 2^(exponent - 1075), the denormals at the exponent of the smallest normal
  if (exponent == 0) return normalized(fraction, -1074 + 63);
  return normalized(fraction | (1ull << 52), static_cast<int64_t>(exponent) - 1075 + 63);
}

// The bits, without the sign, of the format's value nearest to a magnitude: past the largest
// finite value it is infinity, below the smallest normal a denormal or zero.
uint64_t round_to_format(Magnitude x, IeeeFormat format) {
  const int64_t bias = (1 << (format.exponent_bits - 1)) - 1;
  const int64_t top_exponent = (1 << format.exponent_bits) - 1;
  const uint64_t fraction_mask = (1ull << format.fraction_bits) - 1;
  const uint32_t dropped = 63 - format.fraction_bits;
  int64_t biased = x.e + bias;
  if (biased >= 1) {
    uint64_t significand = shift_right_rounded(x.m, dropped);
    if (significand >> (format.fraction_bits + 1)) {  // rounded up to the next power of two
      significand >>= 1;
      ++biased;
    }
    if (biased >= top_exponent) return static_cast<uint64_t>(top_exponent) << format.fraction_bits;
    return static_cast<uint64_t>(biased) << format.fraction_bits | (significand & fraction_mask);
  }
  // A denormal counts in units of 2^(1 - bias - fraction_bits); rounding up to the smallest normal
  // number carries into the exponent field by itself.
  const int64_t shift = static_cast<int64_t>(dropped) + 1 - biased;
  return shift_right_rounded(x.m, static_cast<uint32_t>(shift > 65 ? 65 : shift));
}

double infinity(bool negative) { return double_of((negative ? 1ull << 63 : 0) | kDoubleExponent); }

// A NaN from an extended or packed mantissa: quiet, with the fraction bits below the integer bit
// as payload.
double nan_of(bool negative, uint64_t mantissa) {
  const uint64_t sign = negative ? 1ull << 63 : 0;
  return double_of(sign | kDoubleExponent | kDoubleQuiet | ((mantissa << 1) >> 12));
}

// The extended mantissa of an infinity (0) or a NaN (integer bit and the double's fraction).
uint64_t extended_mantissa_of_special(uint64_t bits) {
  const uint64_t fraction = bits & kDoubleFraction;
  return fraction ? kExtendedIntegerBit | fraction << 11 : 0;
}

}  // namespace

double fpu_from_single(uint32_t value) {
  const uint64_t sign = static_cast<uint64_t>(value >> 31) << 63;
  const uint32_t exponent = (value >> 23) & 0xFF;
  const uint64_t fraction = value & 0x7FFFFF;
  if (exponent == 0xFF) {
    if (fraction == 0) return double_of(sign | kDoubleExponent);
    return double_of(sign | kDoubleExponent | kDoubleQuiet | fraction << 29);
  }
  if (exponent == 0) {
    if (fraction == 0) return double_of(sign);
    return double_of(sign | round_to_format(normalized(fraction, -149 + 63), kDouble));
  }
  return double_of(sign | static_cast<uint64_t>(exponent - 127 + 1023) << 52 | fraction << 29);
}

uint32_t fpu_to_single(double value) {
  const uint64_t bits = bits_of(value);
  const uint32_t sign = static_cast<uint32_t>(bits >> 63) << 31;
  if ((bits & kDoubleExponent) == kDoubleExponent) {
    const uint64_t fraction = bits & kDoubleFraction;
    if (fraction == 0) return sign | kSingleExponent;
    return sign | kSingleExponent | kSingleQuiet | static_cast<uint32_t>(fraction >> 29);
  }
  if ((bits << 1) == 0) return sign;
  return sign | static_cast<uint32_t>(round_to_format(magnitude_of_double(bits), kSingle));
}

double fpu_from_double(uint32_t high, uint32_t low) { return double_of(static_cast<uint64_t>(high) << 32 | low); }

void fpu_to_double(double value, uint32_t words[2]) {
  const uint64_t bits = bits_of(value);
  words[0] = static_cast<uint32_t>(bits >> 32);
  words[1] = static_cast<uint32_t>(bits);
}

double fpu_from_extended(uint32_t w1, uint32_t w2, uint32_t w3) {
  const bool negative = w1 >> 31;
  const uint32_t exponent = (w1 >> 16) & 0x7FFF;
  const uint64_t mantissa = static_cast<uint64_t>(w2) << 32 | w3;
  // The top exponent: infinity when the fraction is zero (the integer bit does not count), else NaN.
  if (exponent == kExtendedTopExponent) return (mantissa << 1) == 0 ? infinity(negative) : nan_of(negative, mantissa);
  const uint64_t sign = negative ? 1ull << 63 : 0;
  if (mantissa == 0) return double_of(sign);
  // An unnormalised mantissa (integer bit clear) reads as the number it denotes.
  const Magnitude x = normalized(mantissa, static_cast<int64_t>(exponent) - 16383);
  return double_of(sign | round_to_format(x, kDouble));
}

void fpu_to_extended(double value, uint32_t words[3]) {
  const uint64_t bits = bits_of(value);
  const uint32_t sign = static_cast<uint32_t>(bits >> 63) << 31;
  uint32_t exponent = 0;
  uint64_t mantissa = 0;
  if ((bits & kDoubleExponent) == kDoubleExponent) {
    exponent = kExtendedTopExponent;
    mantissa = extended_mantissa_of_special(bits);
  } else if ((bits << 1) != 0) {
    const Magnitude x = magnitude_of_double(bits);
    exponent = static_cast<uint32_t>(x.e + 16383);
    mantissa = x.m;
  }
  words[0] = sign | exponent << 16;
  words[1] = static_cast<uint32_t>(mantissa >> 32);
  words[2] = static_cast<uint32_t>(mantissa);
}

// Packed decimal: a sign, an integer digit, sixteen fraction digits and a signed three-digit
// exponent of ten. The value is read and written through the host's decimal text conversions,
// which round correctly in both directions.
double fpu_from_packed(uint32_t w1, uint32_t w2, uint32_t w3) {
  const bool negative = w1 >> 31;
  // The top exponent: infinity when the fraction digits are zero, else NaN.
  if (((w1 >> 16) & 0x7FFF) == kExtendedTopExponent) {
    const uint64_t mantissa = static_cast<uint64_t>(w2) << 32 | w3;
    return mantissa == 0 ? infinity(negative) : nan_of(negative, mantissa);
  }

  char text[32];
  char* p = text;
  if (negative) *p++ = '-';
  const auto digit = [&p](uint32_t nibble) {
    *p++ = static_cast<char>('0' + nibble);
    return nibble <= 9;
  };
  bool decimal = digit(w1 & 0xF);
  *p++ = '.';
  for (int shift = 28; shift >= 0; shift -= 4) decimal &= digit((w2 >> shift) & 0xF);
  for (int shift = 28; shift >= 0; shift -= 4) decimal &= digit((w3 >> shift) & 0xF);
  *p++ = 'E';
  if (w1 & 0x40000000) *p++ = '-';
  for (int shift = 24; shift >= 16; shift -= 4) decimal &= digit((w1 >> shift) & 0xF);
  *p = 0;
  // A digit above 9 makes the operand no number.
  if (!decimal) return std::numeric_limits<double>::quiet_NaN();
  return std::strtod(text, nullptr);
}

void fpu_to_packed(double value, uint32_t words[3]) {
  const uint64_t bits = bits_of(value);
  if ((bits & kDoubleExponent) == kDoubleExponent) {  // as in the extended format
    const uint64_t mantissa = extended_mantissa_of_special(bits);
    words[0] = static_cast<uint32_t>(bits >> 63) << 31 | kExtendedTopExponent << 16;
    words[1] = static_cast<uint32_t>(mantissa >> 32);
    words[2] = static_cast<uint32_t>(mantissa);
    return;
  }
  // 17 significant digits; the longest text is "-1.7976931348623157e+308".
  char text[32];
  std::snprintf(text, sizeof text, "%.16e", value);
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const char* p = text;
  uint32_t w1 = 0, w2 = 0, w3 = 0;
  if (*p == '-') {
    w1 |= 0x80000000u;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  if (is_digit(*p)) w1 |= static_cast<uint32_t>(*p++ - '0');
  if (*p == '.') ++p;
  for (uint32_t* word : {&w2, &w3}) {
    for (int step = 0; step < 8; ++step) {
      *word <<= 4;
      if (is_digit(*p)) *word |= static_cast<uint32_t>(*p++ - '0');
    }
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '-') {
      w1 |= 0x40000000u;
      ++p;
    } else if (*p == '+') {
      ++p;
    }
    uint32_t exponent = 0;
    for (int count = 0; count < 3 && is_digit(*p); ++count) exponent = exponent << 4 | static_cast<uint32_t>(*p++ - '0');
    w1 |= exponent << 16;
  }
  words[0] = w1;
  words[1] = w2;
  words[2] = w3;
}

uint32_t fpu_to_integer(double value) {
  // The comparisons are false for a NaN too.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}
