// Floating-point routines in 68881 assembly, encoded by the assembler rather than by hand, run on
// kelb881 from their labels: loops on the floating-point conditions, the set and trap
// instructions, the control registers, register lists, immediates of each size, packed decimal
// and the state frame.
#include <gtest/gtest.h>

#if KELB_FPU_68881

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "cpu_bench.h"
#include "fpu/fpu.h"

namespace {

// Runs assembled 68881 routines by label and compares what they leave with values worked out on
// the host. For each test the fixture loads the guest program into a new bench, since Run looks up
// its labels there. A test then seeds registers and memory, calls Run and checks the outcome.
// Integer registers and memory go through the bench, while floating-point registers are set and
// read directly in the global m68k_cpu.
class FpuGuestTest : public ::testing::Test {
 protected:
  void SetUp() override { bench_.Load(GuestProgram::Get("fpu")); }

  // The guest is big-endian, so the high long word goes first: 1.0 is stored as 3FF00000, then
  // 00000000.
  void WriteDouble(uint32_t address, double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    bench_.Write32(address, static_cast<uint32_t>(bits >> 32));
    bench_.Write32(address + 4, static_cast<uint32_t>(bits));
  }
  double ReadDouble(uint32_t address) {
    return std::bit_cast<double>(static_cast<uint64_t>(bench_.Read32(address)) << 32 | bench_.Read32(address + 4));
  }

  CpuBench bench_;
};

TEST_F(FpuGuestTest, SumOfDoubles) {
  // The order matters: doubles near 1e16 are 2 apart, so 0.5 + 1e16 loses the 0.5 and the total is
  // 3.25. Sums kept in a wider format would give 3.75.
  const double values[] = {0.5, 1e16, -1e16, 0.25, 3.0};
  for (int i = 0; i < 5; ++i) WriteDouble(0x3000 + 8 * i, values[i]);
  bench_.A(0) = 0x3000;
  bench_.A(1) = 0x4000;
  // One less than the number of values: 4 makes the loop read five doubles, 40 bytes.
  bench_.D(0) = 4;
  bench_.Run("fpu_sum_doubles");
  EXPECT_EQ(ReadDouble(0x4000), ((((0.5 + 1e16) + -1e16) + 0.25) + 3.0));
  EXPECT_EQ(bench_.A(0), 0x3000u + 40);
}

TEST_F(FpuGuestTest, CountOfGreaterValuesEndsAtTheNaN) {
  const double inf = std::numeric_limits<double>::infinity();
  // The 2 equals the limit in FP1 and must not count. The 10 lies behind the NaN and must not be
  // reached, so A0 stops after seven doubles, at +56.
  const double values[] = {1, 5, -inf, inf, 2, 2.5, std::numeric_limits<double>::quiet_NaN(), 10};
  for (int i = 0; i < 8; ++i) WriteDouble(0x3000 + 8 * i, values[i]);
  bench_.A(0) = 0x3000;
  m68k_cpu.fp[1] = 2;
  bench_.Run("fpu_count_greater");
  EXPECT_EQ(bench_.D(1), 3u);  // 5, +inf and 2.5
  EXPECT_EQ(bench_.A(0), 0x3000u + 56);
}

TEST_F(FpuGuestTest, DecrementAndBranchUntilAboveAThousand) {
  // FDBcc counts in the low word only, so ABCD would survive if the routine did not load the whole
  // register.
  bench_.D(0) = 0xABCD0000;
  bench_.Run("fpu_powers_of_three");
  // 3^7, the first power of three above 1000; 3^6 is only 729.
  EXPECT_EQ(m68k_cpu.fp[0], 2187.0);
  EXPECT_EQ(bench_.D(0), 0x00000004u);  // moveq set the whole register; six passes counted down
}

TEST_F(FpuGuestTest, SetAndTrapAfterATestAndAComparison) {
  bench_.A(0) = 0x3000;
  bench_.Run("fpu_set_and_trap");
  EXPECT_EQ(bench_.TakenVector(), 7);
  EXPECT_EQ(bench_.D(1) & 0xFF, 0xFFu);
  EXPECT_EQ(bench_.D(2) & 0xFF, 0x00u);
  EXPECT_EQ(bench_.Read8(0x3000), 0xFFu);
  EXPECT_EQ(bench_.Read8(0x3001), 0x00u);
  const uint32_t frame = bench_.A(7);
  const uint32_t trap = bench_.program()->Address("fpu_trap");
  // The frame holds the address of the trapping instruction at +8 and the return PC at +2, which
  // is already past its 6 bytes.
  EXPECT_EQ(bench_.Read32(frame + 8), trap);
  EXPECT_EQ(bench_.Read32(frame + 2), trap + 6);
}

TEST_F(FpuGuestTest, ControlRegisters) {
  bench_.A(0) = 0x3000;
  bench_.A(3) = 0x00C0FFEE;
  bench_.Run("fpu_control");
  EXPECT_EQ(bench_.D(1), 0x30u);
  EXPECT_EQ(bench_.D(2), 0x0F000000u);
  EXPECT_EQ(bench_.D(3), 0x00C0FFEEu);
  EXPECT_EQ(bench_.A(0), 0x3000u - 12);
  // FPCR is lowest, then FPSR and FPIAR, although A0 moved downwards.
  EXPECT_EQ(bench_.Read32(0x3000 - 12), 0x30u);
  EXPECT_EQ(bench_.Read32(0x3000 - 8), 0x0F000000u);
  EXPECT_EQ(bench_.Read32(0x3000 - 4), 0x00C0FFEEu);
}

TEST_F(FpuGuestTest, RegisterLists) {
  for (int i = 0; i < 8; ++i) m68k_cpu.fp[i] = i + 0.5;
  bench_.A(1) = 0x3000;
  bench_.A(2) = 0x4000;
  bench_.D(5) = 0x00000003;  // predecrement list: FP0 and FP1
  bench_.Run("fpu_lists");
  // FP6 and FP7 end with the starting values of FP2 and FP5.
  EXPECT_EQ(m68k_cpu.fp[6], 2.5);
  EXPECT_EQ(m68k_cpu.fp[7], 5.5);
  EXPECT_EQ(bench_.A(1), 0x3000u);
  EXPECT_EQ(bench_.A(2), 0x4000u - 24);
  uint32_t fp0[3];
  fpu_to_extended(0.5, fp0);
  EXPECT_EQ(bench_.Read32(0x4000 - 24), fp0[0]);
  EXPECT_EQ(bench_.Read32(0x4000 - 20), fp0[1]);
}

TEST_F(FpuGuestTest, ImmediatesConstantsAndOperations) {
  bench_.Run("fpu_immediates");
  EXPECT_EQ(m68k_cpu.fp[0], -1.0);
  EXPECT_EQ(m68k_cpu.fp[4], M_PI);
  EXPECT_EQ(m68k_cpu.fp[5], 3.0);
  EXPECT_EQ(bench_.D(0), 3u);
  EXPECT_EQ(m68k_cpu.fp[6], 1.0);
  EXPECT_EQ(m68k_cpu.fp[7], -1.0);
  // Compared without a tolerance, so a result one unit off in the last place fails.
  EXPECT_EQ(m68k_cpu.fp[2], std::sin(0.25));  // the sine register of FSINCOS
  EXPECT_EQ(m68k_cpu.fp[1], std::cos(0.25));
  EXPECT_EQ(m68k_cpu.fp[3], 0.25);
}

// The correctly rounded values: 2^-1074 x 2^10.5 is 1448.15 and 2^-1074 x 2^2.5 is 5.66 units of
// the least denormal.
TEST_F(FpuGuestTest, FractionalScalesOfDenormals) {
  // The fraction must be applied before the only rounding: one unit times 2^0.5 rounded first
  // gives 1, and four times that is 4 instead of 6.
  bench_.Run("fpu_scale_denormals");
  EXPECT_EQ(std::bit_cast<uint64_t>(m68k_cpu.fp[0]), 0x00000000000005A8u);
  EXPECT_EQ(std::bit_cast<uint64_t>(m68k_cpu.fp[1]), 0x0000000000000006u);
  EXPECT_EQ(std::bit_cast<uint64_t>(m68k_cpu.fp[2]), 0x003A088B6BF34F3Eu);
}

TEST_F(FpuGuestTest, PackedDecimalInAndOut) {
  bench_.A(0) = 0x3000;
  bench_.A(1) = 0x4000;
  // The leading 8 carries the sign, 003 is the exponent and the last 1 the integer digit; the next
  // long word holds the fraction digits 2345.
  bench_.Write32(0x3000, 0x80030001);  // -1.2345e3
  bench_.Write32(0x3004, 0x23450000);
  bench_.Write32(0x3008, 0);
  bench_.Run("fpu_packed");
  EXPECT_EQ(m68k_cpu.fp[1], -1234.5);
  EXPECT_EQ(bench_.Read32(0x4000), 0x80030001u);
  EXPECT_EQ(bench_.Read32(0x4004), 0x23450000u);
  EXPECT_EQ(bench_.Read32(0x4008), 0u);
}

TEST_F(FpuGuestTest, IdleStateFrame) {
  bench_.Run("fpu_state_frame");
  EXPECT_EQ(bench_.A(4), CpuBench::kSupervisorStack - 28);
  // The second byte, 18 hex, is the size of the frame after its first long word: 24 + 4 = 28
  // bytes.
  EXPECT_EQ(bench_.Read32(bench_.A(4)), 0x1F180000u);
  EXPECT_EQ(bench_.Read32(bench_.A(4) + 24), 0x70000000u);
  EXPECT_EQ(bench_.A(7), CpuBench::kSupervisorStack);
}

}  // namespace

#endif  // KELB_FPU_68881
