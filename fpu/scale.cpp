// FSCALE: d times 2 to the power s, a fraction of s included, rounded once to the nearest double
// (ties to even). An integral s scales by an exact power of two. For a fractional s the power
// 2^fraction is irrational: it is computed in 128-bit fixed point, multiplied by d's whole
// mantissa, and the product is rounded to a double only once its exponent is final, so that a
// result that is or becomes denormal is rounded where it lands and at no other place.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "fpu/fpu.h"

namespace {

using u128 = unsigned __int128;

// The fixed point: 126 fraction bits, values below 4.
constexpr int kFractionBits = 126;
constexpr u128 kOne = u128{1} << kFractionBits;

// ln 2 with 128 fraction bits, truncated.
constexpr u128 kLn2 = u128{0xB17217F7D1CF79AB} << 64 | 0xC9E3B39803F2F6AF;

// 1/n! in the fixed point, truncated. For y below ln 2 the first term of e^y left out is below
// 2^-130.
constexpr int kTerms = 33;
constexpr auto kInverseFactorials = [] {
  std::array<u128, kTerms> table{};
  u128 factorial = 1;
  for (int n = 0; n < kTerms; ++n) {
    if (n > 0) factorial *= static_cast<unsigned>(n);
    table[n] = kOne / factorial;
  }
  return table;
}();

// floor(a x b) in the fixed point, for a product below 4.
u128 MultiplyFixed(u128 a, u128 b) {
  const uint64_t a_high = static_cast<uint64_t>(a >> 64), a_low = static_cast<uint64_t>(a);
  const uint64_t b_high = static_cast<uint64_t>(b >> 64), b_low = static_cast<uint64_t>(b);
  const u128 cross1 = u128{a_high} * b_low, cross2 = u128{a_low} * b_high;
  const u128 middle = ((u128{a_low} * b_low) >> 64) + static_cast<uint64_t>(cross1) + static_cast<uint64_t>(cross2);
  const u128 high = u128{a_high} * b_high + (cross1 >> 64) + (cross2 >> 64) + (middle >> 64);
  // The product is high x 2^128 + (middle mod 2^64) x 2^64 + bits below that.
  return high << (128 - kFractionBits) | static_cast<uint64_t>(middle) >> (kFractionBits - 64);
}

// f x ln 2, or (1 - f) x ln 2 for the complement, in the fixed point, for 0 < f < 1. Taken at
// the 128 fraction bits that ln 2 is known to, where ln 2 - f ln 2 is exact but for the two
// truncations, and truncated to the fixed point once: below 1.5 units of its last place.
u128 FractionTimesLn2(double f, bool complement) {
  int exponent = 0;
  const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(std::frexp(f, &exponent), 53));
  // f x ln 2 = mantissa x kLn2 x 2^(exponent - 53 - 128), a product of 181 bits, taken in units
  // of 2^-128.
  const u128 low = u128{mantissa} * static_cast<uint64_t>(kLn2);
  const u128 high = u128{mantissa} * static_cast<uint64_t>(kLn2 >> 64);
  const int shift = 53 - exponent;  // at least 53
  u128 product = 0;
  if (shift <= 64) product = (high << (64 - shift)) + (low >> shift);
  else if (shift - 64 < 128) product = (high + (low >> 64)) >> (shift - 64);
  return (complement ? kLn2 - product : product) >> (128 - kFractionBits);
}

// e^y for 0 <= y < ln 2 by Horner's rule, within 14 units of the fixed point's last place: each
// step adds at most two units of truncation and the error of y (below 1.5 units) times a
// partial sum below 1.45, and passes on what came before times y < 0.7.
u128 Exponential(u128 y) {
  u128 sum = kInverseFactorials[kTerms - 1];
  for (int n = kTerms - 2; n >= 0; --n) sum = kInverseFactorials[n] + MultiplyFixed(sum, y);
  return sum;
}

int BitWidth(u128 n) {
  const uint64_t high = static_cast<uint64_t>(n >> 64);
  return high ? 64 + std::bit_width(high) : std::bit_width(static_cast<uint64_t>(n));
}

// n x 2^scale rounded once to the nearest double, ties to even, into the denormals, to zero and
// to infinity as the value lies; n has more bits than a double holds.
double RoundToDouble(u128 n, int scale) {
  const int width = BitWidth(n);
  const int top = width - 1 + scale;                 // the exponent of the leading bit
  const int kept = top >= -1022 ? 53 : top + 1075;   // the bits a double holds at that exponent
  if (kept < 0) return 0;                            // below half the least denormal
  const int dropped = width - kept;                  // 1 to 128
  u128 result = dropped == 128 ? 0 : n >> dropped;
  const u128 rest = dropped == 128 ? n : n & ((u128{1} << dropped) - 1);
  const u128 half = u128{1} << (dropped - 1);
  if (rest > half || (rest == half && (result & 1))) ++result;
  // At most 2^53 and a whole multiple of the place it lands in: exact, or beyond the range.
  return std::ldexp(static_cast<double>(result), scale + dropped);
}

// d x 2^(exponent + f), or d x 2^(exponent + 1 - f) for the complement, for a finite non-zero d
// and 0 < f < 1. The product of d's mantissa and the power of two is within 15 units of its last
// place, some 2^-121 of its value, so it rounds as the exact value does unless that lies closer
// than this to halfway between two doubles (the exact value, an irrational number, never lies
// there).
double ScaleByFraction(double d, double f, bool complement, int exponent) {
  int d_exponent = 0;
  const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(std::frexp(std::fabs(d), &d_exponent), 64));
  const u128 power = Exponential(FractionTimesLn2(f, complement));  // 1 to 2
  const u128 product = u128{mantissa} * static_cast<uint64_t>(power >> 64) +
                       ((u128{mantissa} * static_cast<uint64_t>(power)) >> 64);
  // |d| = mantissa x 2^(d_exponent - 64) and the power is power x 2^-126: the value is product
  // x 2^(d_exponent - 126 + exponent).
  const double magnitude = RoundToDouble(product, d_exponent - kFractionBits + exponent);
  return d < 0 ? -magnitude : magnitude;
}

}  // namespace

// s = whole + fraction with 0 <= fraction < 1. The fraction of |s| is exact as a double (it
// holds no bit that |s| lacks); for a negative s the fraction is 1 minus it, which a double
// cannot always hold (1 - 0.3 needs one bit more than 0.3 has), so the complement is taken
// in the fixed point instead.
double fpu_scale(double d, double s) {
  if (std::isnan(s) || std::isinf(s)) return d * std::exp2(s);
  const double magnitude_whole = std::floor(std::fabs(s));
  const double magnitude_fraction = std::fabs(s) - magnitude_whole;  // exact
  const bool complement = s < 0 && magnitude_fraction != 0;
  const double whole = s < 0 ? -magnitude_whole - (complement ? 1 : 0) : magnitude_whole;
  const double limit = 100000;  // beyond every double's exponent range
  const int exponent = static_cast<int>(whole < -limit ? -limit : whole > limit ? limit : whole);
  if (magnitude_fraction == 0 || d == 0 || !std::isfinite(d)) return std::ldexp(d, exponent);
  return ScaleByFraction(d, magnitude_fraction, complement, exponent);
}
