// The 68881 memory formats against references: the host's own conversions (bit casts) for single
// and double, the 80-bit extended layout built by hand, the packed-decimal text, and the integer
// formats with their range rules.
#include <gtest/gtest.h>

#if KELB_FPU_68881

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "fpu/fpu.h"

namespace {

// Checks each fpu_ conversion as a plain function, value in and words out, against the host's
// results or hand-written bit patterns. EdgeDoubles and RandomDoubles supply the inputs that the
// single, double, extended and packed tests share, and small wrappers carry the three-word formats
// as arrays so that one comparison covers the whole operand. Results are mostly compared through
// Bits, not as doubles: 0.0 == -0.0 would hide a lost sign, and a NaN never equals itself.
uint64_t Bits(double value) { return std::bit_cast<uint64_t>(value); }
double Double(uint64_t bits) { return std::bit_cast<double>(bits); }

// The host's conversions, kept from constant folding.
uint32_t HostSingle(double value) {
  volatile double in = value;
  // The cast rounds in the host's current mode, to nearest even by default. The value 1e39 lies
  // past the single range and becomes infinity here.
  volatile float out = static_cast<float>(in);
  return std::bit_cast<uint32_t>(static_cast<float>(out));
}

// Takes and returns bit patterns, so a NaN's sign and payload can be compared with ASSERT_EQ.
uint64_t HostWidened(uint32_t single) {
  volatile float in = std::bit_cast<float>(single);
  volatile double out = static_cast<double>(in);
  return Bits(out);
}

// Doubles that meet the edges of the single format and of their own.
std::vector<double> EdgeDoubles() {
  // The powers of two sit where the single format changes behaviour: 2^-149 is its smallest
  // denormal, 2^-150 is half of that and ties to zero, 3 * 2^-151 is three quarters of it and
  // rounds up, 2^-126 is the smallest normal, and 2^128 overflows.
  std::vector<double> values = {
      0.0, -0.0, 1.0, -1.0, 0.1, 1e39, -1e39, 1e-46, -1e-46, 3.4028234663852886e38,
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::min(), std::ldexp(1.0, -149), std::ldexp(1.0, -150),
      std::ldexp(3.0, -151), std::ldexp(1.0, -126), std::ldexp(1.0, -127), std::ldexp(1.0, 128),
  };
  // halfway between two singles, at both parities, and one unit of a double either side
  for (uint64_t bits : {0x3FF0000010000000ull, 0x3FF0000030000000ull, 0x47EFFFFFF0000000ull,
                        0x380FFFFFF0000000ull, 0x36A8000000000000ull, 0x3690000000000001ull}) {
    // A single drops the low 29 fraction bits of a double, so half a unit is 0x10000000. In
    // 0x3FF0000010000000 the last kept bit is 0 and the tie goes down to 0x3F800000; in
    // 0x3FF0000030000000 it is 1 and the tie goes up to 0x3F800002.
    values.push_back(Double(bits));
    values.push_back(Double(bits + 1));
    // For the last pattern this is exactly 2^-150, which rounds to zero, while the pattern itself
    // is one unit higher and rounds to the smallest denormal.
    values.push_back(Double(bits - 1));
  }
  return values;
}

// Returns 2 * count values. The fixed seed makes each call start the same sequence, so a failing
// value turns up again on the next run.
std::vector<double> RandomDoubles(int count) {
  std::mt19937_64 random(1881);
  std::vector<double> values;
  for (int i = 0; i < count; ++i) {
    values.push_back(Double(random()));  // any exponent, NaNs and denormals included
    // This draw keeps its sign and 52 fraction bits, while its exponent field is replaced by 863
    // plus 0 to 329. The values so run from about 2^-160 to 2^169, past both ends of the single
    // range; a uniformly random exponent would seldom land there.
    const uint64_t r = random();
    // exponents around the single format's range
    values.push_back(Double((r & 0x800FFFFFFFFFFFFFull) | static_cast<uint64_t>(1023 - 160 + (r >> 52) % 330) << 52));
  }
  return values;
}

TEST(FpuFormatsTest, SingleStoresAsTheHostConvertsRoundingToEven) {
  // NaNs stay in the lists here, so the sign and payload that a single keeps must match the host's
  // too. ASSERT stops at the first mismatch instead of printing thousands.
  for (const std::vector<double>& values : {EdgeDoubles(), RandomDoubles(20000)})
    for (double value : values)
      ASSERT_EQ(fpu_to_single(value), HostSingle(value)) << std::hexfloat << value;
  EXPECT_EQ(fpu_to_single(1.0), 0x3F800000u);
  EXPECT_EQ(fpu_to_single(1e39), 0x7F800000u);  // past the largest single: infinity, not a tiny value
  EXPECT_EQ(fpu_to_single(-1e39), 0xFF800000u);
  EXPECT_EQ(fpu_to_single(1e-46), 0x00000000u);  // below the smallest denormal: zero
  EXPECT_EQ(fpu_to_single(-0.0), 0x80000000u);
  EXPECT_EQ(fpu_to_single(std::ldexp(1.0, -149)), 0x00000001u);
}

TEST(FpuFormatsTest, SingleLoadsAsTheHostWidens) {
  std::mt19937 random(68881);
  // The less obvious patterns are the largest denormal (0x807FFFFF), the smallest normal
  // (0x00800000) and the largest finite single (0x7F7FFFFF). Both NaNs listed are quiet;
  // signalling ones come from the random patterns, about one in 512.
  std::vector<uint32_t> patterns = {0x00000000, 0x80000000, 0x3F800000, 0x00000001, 0x807FFFFF, 0x00800000,
                                    0x7F7FFFFF, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00001};
  for (int i = 0; i < 20000; ++i) patterns.push_back(static_cast<uint32_t>(random()));
  for (uint32_t pattern : patterns) {
    // A signalling NaN is quieted, as the host's conversion does.
    ASSERT_EQ(Bits(fpu_from_single(pattern)), HostWidened(pattern)) << std::hex << pattern;
  }
  EXPECT_EQ(fpu_from_single(0x3F800000), 1.0);
  EXPECT_TRUE(std::signbit(fpu_from_single(0x80000000)));  // -0.0 keeps its sign
}

TEST(FpuFormatsTest, DoubleIsTheValuesOwnBitPattern) {
  for (const std::vector<double>& values : {EdgeDoubles(), RandomDoubles(5000)}) {
    for (double value : values) {
      uint32_t words[2];
      fpu_to_double(value, words);
      // The high long word comes first, the order in which the operand lies in big-endian memory.
      ASSERT_EQ(static_cast<uint64_t>(words[0]) << 32 | words[1], Bits(value));
      ASSERT_EQ(Bits(fpu_from_double(words[0], words[1])), Bits(value));
    }
  }
  uint32_t words[2];
  fpu_to_double(1.0 / 3.0, words);
  EXPECT_EQ(fpu_from_double(words[0], words[1]), 1.0 / 3.0);
}

using Extended = std::array<uint32_t, 3>;

Extended ToExtended(double value) {
  // Starts uninitialised, so fpu_to_extended has to write all three words, even for zero and
  // infinity.
  Extended words;
  fpu_to_extended(value, words.data());
  return words;
}

double FromExtended(const Extended& words) { return fpu_from_extended(words[0], words[1], words[2]); }

// The layout by hand: sign and 15-bit exponent biased by 16383 in the first long word's upper
// half, the 64-bit mantissa with its explicit integer bit in the other two.
TEST(FpuFormatsTest, ExtendedLayoutOfKnownValues) {
  // For example, -2.5 is -1.25 * 2^1: the exponent is 16383 + 1 = 0x4000, the sign makes it
  // 0xC000, and 1.25 with its integer bit is 0xA0000000. The smallest denormal double, 2^-1074, is
  // an ordinary number here with exponent 16383 - 1074 = 0x3BCD.
  const struct {
    double value;
    Extended words;
  } cases[] = {
      {1.0, {0x3FFF0000, 0x80000000, 0x00000000}},
      {-2.5, {0xC0000000, 0xA0000000, 0x00000000}},
      {0.75, {0x3FFE0000, 0xC0000000, 0x00000000}},
      {1.0 / 3.0, {0x3FFD0000, 0xAAAAAAAA, 0xAAAAA800}},
      {std::numeric_limits<double>::max(), {0x43FE0000, 0xFFFFFFFF, 0xFFFFF800}},
      {std::numeric_limits<double>::min(), {0x3C010000, 0x80000000, 0x00000000}},
      {std::numeric_limits<double>::denorm_min(), {0x3BCD0000, 0x80000000, 0x00000000}},  // normalised
      {0.0, {0x00000000, 0x00000000, 0x00000000}},
      {-0.0, {0x80000000, 0x00000000, 0x00000000}},
      {std::numeric_limits<double>::infinity(), {0x7FFF0000, 0x00000000, 0x00000000}},
      {-std::numeric_limits<double>::infinity(), {0xFFFF0000, 0x00000000, 0x00000000}},
      {Double(0x7FF8000000000000ull), {0x7FFF0000, 0xC0000000, 0x00000000}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToExtended(c.value), c.words) << c.value;
    EXPECT_EQ(Bits(FromExtended(c.words)), Bits(c.value)) << c.value;
  }
}

TEST(FpuFormatsTest, ExtendedRoundsItsMantissaToEvenAndSaturates) {
  const double inf = std::numeric_limits<double>::infinity();
  // Of the 64 mantissa bits a double keeps 53, so the low 11 are rounded off: one kept unit is
  // 0x800 and half of it is 0x400. Thus 0xC00 is one and a half units and goes to the even 0x1000,
  // which is 2^-51. Denormal results keep fewer bits, so the rounding point moves up with them.
  const struct {
    const char* what;
    Extended words;
    double value;
  } cases[] = {
      {"half a unit of a double: to even, down", {0x3FFF0000, 0x80000000, 0x00000400}, 1.0},
      {"half a unit of a double: to even, up", {0x3FFF0000, 0x80000000, 0x00000C00}, 1.0 + std::ldexp(1.0, -51)},
      {"just above half a unit", {0x3FFF0000, 0x80000000, 0x00000401}, 1.0 + std::ldexp(1.0, -52)},
      {"all ones round up to the next power of two", {0x3FFF0000, 0xFFFFFFFF, 0xFFFFFFFF}, 2.0},
      {"unnormalised mantissa reads as its value", {0x3FFF0000, 0x40000000, 0x00000000}, 0.5},
      {"integer bit clear, low word only", {0x40200000, 0x00000000, 0x00000001}, std::ldexp(1.0, -30)},
      {"beyond the double range", {0x7FFE0000, 0x80000000, 0x00000000}, inf},
      {"negative beyond the double range", {0xC3FF0000, 0x80000000, 0x00000000}, -inf},
      {"largest double rounded up overflows", {0x43FE0000, 0xFFFFFFFF, 0xFFFFFC00}, inf},
      {"a denormal double", {0x3BCE0000, 0xC0000000, 0x00000000}, 3 * std::numeric_limits<double>::denorm_min()},
      {"below half the smallest denormal", {0x3BCB0000, 0xFFFFFFFF, 0xFFFFFFFF}, 0.0},
      {"exactly half the smallest denormal: to even", {0x3BCC0000, 0x80000000, 0x00000000}, 0.0},
      {"above half the smallest denormal", {0x3BCC0000, 0x80000000, 0x00000001}, std::numeric_limits<double>::denorm_min()},
      {"the smallest extended numbers", {0x00000000, 0x00000000, 0x00000001}, 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(Bits(FromExtended(c.words)), Bits(c.value)) << c.what;
  // The only fraction bit set is the lowest of the last word, so telling a NaN from infinity takes
  // both mantissa words.
  EXPECT_TRUE(std::isnan(FromExtended({0x7FFF0000, 0x00000000, 0x00000001})));
  EXPECT_TRUE(std::isnan(FromExtended({0xFFFF0000, 0x40000000, 0x00000000})));
  EXPECT_EQ(FromExtended({0x7FFF0000, 0x80000000, 0x00000000}), inf);  // the integer bit does not count
}

// Random mantissas in the double's normal range against the host's own rounding of a 64-bit
// integer, scaled exactly.
TEST(FpuFormatsTest, ExtendedMatchesTheHostsRoundingOfWideMantissas) {
  std::mt19937_64 random(16383);
  for (int i = 0; i < 20000; ++i) {
    // Setting bit 63 keeps the mantissa normalised, so the value lies between 2^exponent and
    // 2^(exponent + 1).
    const uint64_t mantissa = random() | 1ull << 63;
    const int exponent = static_cast<int>(random() % 2000) - 1000;
    const Extended words = {static_cast<uint32_t>(exponent + 16383) << 16 | (i & 1 ? 0x80000000u : 0),
                            static_cast<uint32_t>(mantissa >> 32), static_cast<uint32_t>(mantissa)};
    volatile uint64_t in = mantissa;
    // The conversion to double is the only step that rounds. With exponents from -1000 to 999 the
    // result stays a normal double, so ldexp changes just the exponent and cannot round a second
    // time.
    const double reference = std::ldexp(static_cast<double>(in), exponent - 63) * (i & 1 ? -1 : 1);
    ASSERT_EQ(Bits(FromExtended(words)), Bits(reference)) << std::hex << words[0] << ' ' << words[1] << ' ' << words[2];
  }
  // NaNs are left out because the random doubles include signalling ones; quiet NaNs have their
  // own round-trip test.
  for (const std::vector<double>& values : {EdgeDoubles(), RandomDoubles(5000)})
    for (double value : values)
      if (!std::isnan(value)) {
        ASSERT_EQ(Bits(FromExtended(ToExtended(value))), Bits(value)) << value;
      }
}

using Packed = std::array<uint32_t, 3>;

Packed ToPacked(double value) {
  Packed words;
  fpu_to_packed(value, words.data());
  return words;
}

double FromPacked(const Packed& words) { return fpu_from_packed(words[0], words[1], words[2]); }

TEST(FpuFormatsTest, PackedDecimalOfKnownValues) {
  // The first word holds the signs, three exponent digits and the integer digit; the other two
  // hold 16 fraction digits. So 1234.5, or 1.2345e3, has exponent 003, integer digit 1 and
  // fraction 2345. In -0.015625, or -1.5625e-2, the leading 0xC combines the number's sign (8)
  // with the exponent's (4).
  const struct {
    double value;
    Packed words;
  } cases[] = {
      {1.5, {0x00000001, 0x50000000, 0x00000000}},
      {1234.5, {0x00030001, 0x23450000, 0x00000000}},
      {-0.015625, {0xC0020001, 0x56250000, 0x00000000}},
      {0.1, {0x40010001, 0x00000000, 0x00000001}},  // 1.0000000000000001e-01
      {-std::numeric_limits<double>::max(), {0x83080001, 0x79769313, 0x48623157}},  // the longest text
      {std::numeric_limits<double>::denorm_min(), {0x43240004, 0x94065645, 0x84124654}},
      {0.0, {0x00000000, 0x00000000, 0x00000000}},
      {-0.0, {0x80000000, 0x00000000, 0x00000000}},
      {std::numeric_limits<double>::infinity(), {0x7FFF0000, 0x00000000, 0x00000000}},
      {-std::numeric_limits<double>::infinity(), {0xFFFF0000, 0x00000000, 0x00000000}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToPacked(c.value), c.words) << c.value;
    EXPECT_EQ(Bits(FromPacked(c.words)), Bits(c.value)) << c.value;
  }
  EXPECT_EQ(FromPacked({0x00000001, 0x50000000, 0x00000000}), 1.5);
  // Three exponent digits reach far past a double: 1e999 reads as infinity, and 9e-999 on the next
  // line as zero.
  EXPECT_EQ(FromPacked({0x09990001, 0x00000000, 0x00000000}), std::numeric_limits<double>::infinity());
  EXPECT_EQ(FromPacked({0x49990009, 0x00000000, 0x00000000}), 0.0);
  EXPECT_EQ(FromPacked({0x40000002, 0x50000000, 0x00000000}), 2.5);  // exponent -0
  const Packed nan = ToPacked(std::numeric_limits<double>::quiet_NaN());
  // The mask leaves out the sign bit, so either sign of NaN is accepted.
  EXPECT_EQ(nan[0] & 0x7FFF0000, 0x7FFF0000u);
  EXPECT_TRUE(std::isnan(FromPacked(nan)));
}

// A quiet NaN keeps its sign and payload through both 96-bit formats.
TEST(FpuFormatsTest, QuietNaNsRoundTripThroughExtendedAndPacked) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 1000; ++i) {
    // The OR forces an all-ones exponent and the quiet bit, leaving the sign and 51 payload bits
    // random.
    const double nan = Double(random() | 0x7FF8000000000000ull);
    ASSERT_EQ(Bits(FromExtended(ToExtended(nan))), Bits(nan));
    ASSERT_EQ(Bits(FromPacked(ToPacked(nan))), Bits(nan));
  }
}

TEST(FpuFormatsTest, PackedDecimalRoundTripsEveryDouble) {
  for (const std::vector<double>& values : {EdgeDoubles(), RandomDoubles(5000)})
    for (double value : values)
      if (!std::isnan(value)) {
        // One integer digit and 16 fraction digits make 17 significant digits, enough to identify
        // any double exactly.
        ASSERT_EQ(Bits(FromPacked(ToPacked(value))), Bits(value)) << value;
      }
}

// Each digit of a packed operand must be decimal: any nibble above 9 makes the operand a NaN,
// whether it is the integer digit, a fraction digit or an exponent digit.
TEST(FpuFormatsTest, PackedDigitAboveNineGivesANaN) {
  const Packed good = {0x01230004, 0x56789012, 0x34567890};
  EXPECT_EQ(FromPacked(good), 4.5678901234567890e123);
  std::vector<Packed> bad;
  // OR can only set bits, so the changed nibble is at least the value ORed in: 4 | 0xA is 0xE.
  // Each operand in the list spoils a single digit, so a digit left unchecked shows up by itself.
  bad.push_back({good[0] | 0xA, good[1], good[2]});
  // Shifts 16, 20 and 24 are the three exponent digits; the nibble at 28 holds the signs and is
  // left alone.
  for (int shift = 16; shift < 28; shift += 4) bad.push_back({good[0] | 0xFu << shift, good[1], good[2]});
  for (int shift = 0; shift < 32; shift += 4) {
    bad.push_back({good[0], good[1] | 0xBu << shift, good[2]});
    bad.push_back({good[0], good[1], good[2] | 0xCu << shift});
  }
  for (const Packed& words : bad)
    EXPECT_TRUE(std::isnan(FromPacked(words))) << std::hex << words[0] << ' ' << words[1] << ' ' << words[2];
}

TEST(FpuFormatsTest, IntegerStoresTruncateAndGiveTheIndefiniteOutOfRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Truncation comes before the range check: 2147483647.9 still fits as 0x7FFFFFFF, while
  // 2147483648.0 does not. For -2147483648.9 the 0x80000000 is the true result, the same bits as
  // the out-of-range answer.
  const struct {
    double value;
    uint32_t result;
  } cases[] = {
      {300.7, 0x0000012C},         {-1.5, 0xFFFFFFFF},          {-2.7, 0xFFFFFFFE},
      {2147483647.9, 0x7FFFFFFF},  {-2147483648.9, 0x80000000}, {2147483648.0, 0x80000000},
      {-2147483649.0, 0x80000000}, {1e10, 0x80000000},          {-1e10, 0x80000000},
      {inf, 0x80000000},           {-inf, 0x80000000},          {nan, 0x80000000},
      {-0.0, 0x00000000},          {0.999, 0x00000000},
  };
  for (const auto& c : cases) EXPECT_EQ(fpu_to_integer(c.value), c.result) << c.value;
}

TEST(FpuFormatsTest, FormatSizes) {
  EXPECT_EQ(std::vector<uint32_t>(fpu_format_size, fpu_format_size + 8),
            (std::vector<uint32_t>{4, 4, 12, 12, 2, 8, 1, 0}));
  // Differs from the table above only at index 6, the byte format, where A7 moves by 2 so that the
  // stack pointer stays even.
  EXPECT_EQ(std::vector<uint32_t>(fpu_format_size_a7, fpu_format_size_a7 + 8),
            (std::vector<uint32_t>{4, 4, 12, 12, 2, 8, 2, 0}));
}

}  // namespace

#endif  // KELB_FPU_68881
