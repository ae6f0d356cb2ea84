// FSCALE on kelb881 with a fraction in the scale: d x 2^s rounded once to the nearest double,
// through denormals, to zero and to infinity, checked against references of higher precision.
// For a scale whose fraction is 1/2 the reference is exact: |d| x 2^s is |d| x sqrt(2) x 2^floor(s),
// and its square is compared with the squares of the halfway points between doubles in integers.
// For other fractions it is the long double product of d and 2^s, with 2^s taken by the host's
// exp2 of s itself (no split into a whole and a fractional part), used only where its 64 bits
// decide.
#include <gtest/gtest.h>

#if KELB_FPU_68881

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "cpu_bench.h"
#include "fpu/fpu.h"

namespace {

using u128 = unsigned __int128;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLeast = std::numeric_limits<double>::denorm_min();
constexpr double kLargest = std::numeric_limits<double>::max();

uint64_t Bits(double value) { return std::bit_cast<uint64_t>(value); }

int BitWidth(u128 n) {
  const uint64_t high = static_cast<uint64_t>(n >> 64);
  return high ? 64 + std::bit_width(high) : std::bit_width(static_cast<uint64_t>(n));
}

// The sign of x x 2^a - y x 2^b, for x and y from 1 to 2^120.
int CompareScaled(u128 x, int a, u128 y, int b) {
  const int x_top = BitWidth(x) + a, y_top = BitWidth(y) + b;
  if (x_top != y_top) return x_top < y_top ? -1 : 1;
  if (a > b) x <<= a - b;  // the same top bit: the shifted one is no wider than the other
  else y <<= b - a;
  return x < y ? -1 : x > y ? 1 : 0;
}

// A positive long double as an odd mantissa times a power of two; it holds every double and every
// halfway point between two doubles exactly.
struct Dyadic {
  u128 mantissa;
  int exponent;
};

Dyadic DyadicOf(long double value) {
  int exponent = 0;
  const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(std::frexp(value, &exponent), 64));
  const int zeros = std::countr_zero(mantissa);
  return {mantissa >> zeros, exponent - 64 + zeros};
}

// The sign of |d| x sqrt(2) x 2^whole - point, by the squares of both.
int CompareRootTwoScale(double d, int whole, long double point) {
  const Dyadic a = DyadicOf(std::fabs(d)), b = DyadicOf(point);
  return CompareScaled(a.mantissa * a.mantissa, 2 * a.exponent + 2 * whole + 1, b.mantissa * b.mantissa,
                       2 * b.exponent);
}

// Whether r is d x 2^s rounded to the nearest double, for a non-zero finite d and an s whose fraction
// is 1/2: the exact value, irrational, lies strictly between the halfway points around |r|.
bool IsRoundedRootTwoScale(double d, double s, double r) {
  if (std::signbit(r) != std::signbit(d)) return false;
  const int whole = static_cast<int>(std::floor(s));
  const long double magnitude = std::fabs(r);
  const long double beyond = 0x1p1024L;  // the next double after the largest, were there one
  const long double overflow = (kLargest + beyond) / 2;
  if (std::isinf(r)) return CompareRootTwoScale(d, whole, overflow) > 0;
  const long double next = magnitude == kLargest ? beyond : std::nextafter(std::fabs(r), kInf);
  if (CompareRootTwoScale(d, whole, (magnitude + next) / 2) >= 0) return false;
  return r == 0 || CompareRootTwoScale(d, whole, (magnitude + std::nextafter(std::fabs(r), 0.0)) / 2) > 0;
}

// d x 2^s as a long double product, rounded to a double once (the long double's range holds every
// exponent here, so the product is never itself denormal); false when it lies too near a halfway
// point between two doubles for its 64 bits to decide.
bool LongDoubleScale(double d, double s, double& out) {
  const long double product = static_cast<long double>(d) * std::exp2(static_cast<long double>(s));
  out = static_cast<double>(product);
  return static_cast<double>(product * (1 - 0x1p-60L)) == static_cast<double>(product * (1 + 0x1p-60L));
}

// By the fraction of |s|, which is exact: s - floor(s) is not (for s just above -1/2 it rounds
// to 1/2).
bool HasHalfFraction(double s) { return std::fabs(s) - std::floor(std::fabs(s)) == 0.5; }

// FSCALE FP1,FP2 with d in FP2 and s in FP1.
double ScaleByInstruction(CpuBench& bench, double d, double s) {
  constexpr uint32_t kP = 0x20000;
  m68k_cpu.fp[1] = s;
  m68k_cpu.fp[2] = d;
  bench.LoadCode(kP, {0xF200, 1 << 10 | 2 << 7 | 0x26});
  bench.SetPC(kP);
  bench.Step();
  return m68k_cpu.fp[2];
}

struct ScaleCase {
  const char* what;
  double d;
  double s;
};

const ScaleCase kScaleCases[] = {
    {"the least denormal by 10.5", kLeast, 10.5},
    {"the least denormal by 2.5", kLeast, 2.5},
    {"a denormal by 10.5 to a normal", 1e-310, 10.5},
    {"a denormal by 3.25 stays denormal", 1e-315, 3.25},
    {"the least denormal up by more than the exponent range", kLeast, 2097.5},
    {"a normal to a denormal", 1.0, -1022.5},
    {"a normal by a quarter into the denormals", 0x1.8p-1000, -70.25},
    {"to the least denormal", 1.0, -1074.5},
    {"the largest number down to the least denormal", kLargest, -2098.5},
    {"below half the least denormal, to zero", 1.0, -1075.5},
    {"a negative value below half the least denormal, to -0.0", -1.0, -1075.5},
    {"just above a halfway point between denormals", 1311738121.0, -1074.5},
    {"just below a halfway point between denormals", 1583407981.0, -1073.5},
    {"just above a halfway point, closer than 64 bits tell", 3184525836905786.0, 0.5},
    {"just below a halfway point, closer than 64 bits tell", 3184525837376618.0, 0.5},
    {"to the largest number", 0x1.6a09e667f3bccp+1023, 0.5},
    {"beyond the largest number, to infinity", 0x1.6a09e667f3bcdp+1023, 0.5},
    {"a negative value beyond the range, to -infinity", -0x1.6a09e667f3bcdp+1023, 0.5},
    {"the largest number down by a half", kLargest, -0.5},
    {"by a fraction next to one", 1.0, 0.9999999999999999},
    {"by a negative fraction", 3.0, -0.75},
    {"a negative value by a negative scale", -7.25, -2.7},
    {"by a tiny fraction", 1.0, 0x1p-60},
    {"by a tiny negative fraction", 1.0, -0x1p-60},
    // Scales just below zero, where 1 + s needs one bit more than a double holds (2^-0.3 itself
    // lies too near a halfway point for the long double: it is among the known powers below).
    {"near the largest number by -0.43", 0x1.55bc31858ee3dp+1021, std::bit_cast<double>(uint64_t{0xBFDB85C0A922BEC9})},
    {"by a negative fraction with every bit set", 1.5, -0x1.fffffffffffffp-2},
    {"a denormal by a scale just below zero", 0x0.8000000000001p-1022, -0x1.0000000000001p-3},
};

// Correctly rounded values worked out apart from the host's library and from the code.
TEST(FpuScaleTest, KnownPowersOfTwo) {
  CpuBench bench;
  const struct {
    double d, s;
    uint64_t bits;
  } cases[] = {
      {1.0, -0.3, 0x3FE9FDF8BCCE533E},  // 2^-0.3
      {1.0, 0.5, 0x3FF6A09E667F3BCD},   // sqrt(2)
      {1.0, -0.5, 0x3FE6A09E667F3BCD},  // 1/sqrt(2)
  };
  for (const auto& c : cases)
    EXPECT_EQ(Bits(ScaleByInstruction(bench, c.d, c.s)), c.bits) << c.d << " by " << c.s;
}

TEST(FpuScaleTest, FractionalScalesRoundOnce) {
  CpuBench bench;
  for (const ScaleCase& c : kScaleCases) {
    SCOPED_TRACE(c.what);
    const double r = ScaleByInstruction(bench, c.d, c.s);
    if (HasHalfFraction(c.s)) {
      EXPECT_TRUE(IsRoundedRootTwoScale(c.d, c.s, r)) << std::hexfloat << r;
      continue;
    }
    if (std::numeric_limits<long double>::digits < 64) continue;  // no wider reference on this host
    double expected = 0;
    ASSERT_TRUE(LongDoubleScale(c.d, c.s, expected)) << "the reference cannot decide";
    EXPECT_EQ(Bits(r), Bits(expected)) << std::hexfloat << r << " " << expected;
  }
}

// Every binade of results from beyond the range down past the least denormal, for mantissas that
// fill all 53 bits, a few bits, or lie near a halfway point after the multiplication by sqrt(2).
TEST(FpuScaleTest, HalfScalesAcrossTheWholeRangeAreExact) {
  const double mantissas[] = {1.0,           1.5,          0x1.fffffffffffffp0, 0x1.5555555555555p0, 3184525836905786.0,
                              1583407981.0,  1311738121.0, 0x1.23456789abcdep0, 7.0,                 0x1.0000000000001p0};
  for (const double mantissa : mantissas) {
    for (const double sign : {1.0, -1.0}) {
      int exponent = 0;
      std::frexp(mantissa, &exponent);
      for (int whole = 1030 - exponent; whole >= -1080 - exponent; --whole) {
        const double s = whole + 0.5;
        const double r = fpu_scale(sign * mantissa, s);
        ASSERT_TRUE(IsRoundedRootTwoScale(sign * mantissa, s, r))
            << std::hexfloat << sign * mantissa << " by " << std::defaultfloat << s << ": " << std::hexfloat << r;
      }
    }
  }
}

// Random mantissas and fractions, scaled into the denormals and towards the overflow, where the
// rounding place moves; cases that the long double cannot decide are left out.
TEST(FpuScaleTest, RandomFractionsNearTheEndsOfTheRangeMatchTheLongDouble) {
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "no wider reference on this host";
  std::mt19937_64 random(22);
  int decided = 0;
  for (int i = 0; i < 20000; ++i) {
    const bool denormal_operand = i % 4 == 0;
    const uint64_t bits = random() & 0x800FFFFFFFFFFFFF;
    const uint64_t biased_exponent = denormal_operand ? 0 : 1 + random() % 2046;
    const double d = std::bit_cast<double>(bits | biased_exponent << 52);
    if (d == 0) continue;
    int d_exponent = 0;
    std::frexp(d, &d_exponent);
    // The result's exponent: among the denormals, or within two of the largest.
    const int target = i % 2 ? -1076 + static_cast<int>(random() % 60) : 1022 + static_cast<int>(random() % 3);
    const double fraction = std::ldexp(static_cast<double>(random() >> 11), -53);
    const double s = (target - d_exponent) + fraction;
    double expected = 0;
    if (!LongDoubleScale(d, s, expected)) continue;
    ++decided;
    const double r = fpu_scale(d, s);
    ASSERT_EQ(Bits(r), Bits(expected)) << std::hexfloat << d << " by " << s << ": " << r << " " << expected;
  }
  EXPECT_GT(decided, 19000) << "the reference decides nearly every case";
}

// Scales between -1 and 1, where the split of s into its whole and its fractional part is
// hardest: every size of |s| from just below 1 down to 2^-80, on both sides of zero, for
// mantissas of every kind and results in the middle of the range and at its ends.
TEST(FpuScaleTest, RandomScalesBetweenMinusOneAndOneMatchTheLongDouble) {
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "no wider reference on this host";
  std::mt19937_64 random(27);
  int tried = 0, decided = 0;
  for (int i = 0; i < 40000; ++i) {
    const uint64_t biased_exponent = i % 8 == 0 ? 0 : i % 8 == 1 ? 2046 : 1 + random() % 2046;
    const double d = std::bit_cast<double>((random() & 0x800FFFFFFFFFFFFF) | biased_exponent << 52);
    if (d == 0) continue;
    const int size = 1 + static_cast<int>(random() % 80);  // |s| from 2^-size to 2^(1-size)
    const double magnitude = std::ldexp(static_cast<double>(random() >> 11 | uint64_t{1} << 52), -52 - size);
    const double s = i % 2 ? -magnitude : magnitude;
    ++tried;
    double expected = 0;
    if (!LongDoubleScale(d, s, expected)) continue;
    ++decided;
    const double r = fpu_scale(d, s);
    ASSERT_EQ(Bits(r), Bits(expected)) << std::hexfloat << d << " by " << s << ": " << r << " " << expected;
  }
  EXPECT_GT(decided, tried * 95 / 100) << "the reference decides nearly every case";
}

// Integral scales stay exact, ties included: ldexp rounds once.
TEST(FpuScaleTest, IntegralScalesAreExact) {
  const struct {
    double d, s, result;
  } cases[] = {
      {0x1.8p-1070, -4, kLeast * 2},  // 1.5 x the least denormal: the tie goes to the even 2
      {0x1.4p-1069, -4, kLeast * 2},  // 2.5 x the least: to the even 2
      {0x1.4p-1070, -4, kLeast},      // 1.25 x the least
      {kLeast, 1074 + 1023, 0x1p1023},
      {kLargest, 1, kInf},
      {-kLargest, -2099, -0.0},       // just below half the least denormal
      {5, 1e300, kInf},
  };
  for (const auto& c : cases) EXPECT_EQ(Bits(fpu_scale(c.d, c.s)), Bits(c.result)) << c.d << " by " << c.s;
}

}  // namespace

#endif  // KELB_FPU_68881
