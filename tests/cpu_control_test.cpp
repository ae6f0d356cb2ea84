// The control registers of MOVEC, the 32-bit multiply and divide cores, and the path of the
// opcodes without a handler.
#include <gtest/gtest.h>

#include <csignal>
#include <random>

#include "cpu/m68k.h"
#include "cpu_bench.h"

namespace {

// Most tests put registers, flags and PC into a CpuBench, call one core function directly without
// running an instruction, then read registers, condition codes or the stacked exception frame
// back. Because no fetch happens in those tests, the PC and the extension word must be set up by
// hand as the instruction stream would have left them. The multiply and divide loops compare the
// cores with results computed in 128 bits, and the edge case tests pin single values. The last
// tests step real opcode words. Cases that end the process run as death tests, in a child process.
struct ControlCase {
  uint32_t code;
  uint32_t written;
  uint32_t read_back;
};

#if KELB_CPU_68020
// The pairs show which bits survive: 9 written to 0x000 reads back as 1, and all ones written to
// 0x001 as 7, so the upper bits are dropped.
const ControlCase kControlRegisters[] = {
    {0x000, 9, 1},          {0x001, 0xFFFFFFFF, 7}, {0x002, 0xFFFFFFFF, 3}, {0x800, 0x12345678, 0x12345678},
    {0x801, 0x00400000, 0x00400000}, {0x802, 0xFFFFFFFF, 0xFC}, {0x803, 0x5000, 0x5000}, {0x804, 0x9000, 0x9000},
};
// These sit next to the defined ranges, 0x003 after 0x002 and 0x7FF and 0x805 around 0x800 to
// 0x804, plus the highest 12-bit code.
const uint32_t kUndefinedCodes[] = {0x003, 0x7FF, 0x805, 0xFFF};
#else
const ControlCase kControlRegisters[] = {
    {0x000, 9, 1}, {0x001, 0xFFFFFFFF, 7}, {0x800, 0x12345678, 0x12345678}, {0x801, 0x00400000, 0x00400000},
};
// Codes such as 0x002 and 0x802 to 0x804, defined in the 68020 table, must be refused in this
// build.
const uint32_t kUndefinedCodes[] = {0x002, 0x003, 0x802, 0x803, 0x804};
#endif

TEST(CpuControlTest, ControlRegistersReadBackMasked) {
  for (const ControlCase& row : kControlRegisters) {
    SCOPED_TRACE(row.code);
    CpuBench bench;
    uint32_t value = row.written;
    m68k_write_control_reg(row.code, value);
    // Every expected value is nonzero, so a read that left this 0 in place would fail.
    uint32_t read = 0;
    m68k_read_control_reg(row.code, read);
    EXPECT_EQ(read, row.read_back);
  }
}

#if KELB_CPU_68020
TEST(CpuControlTest, StackPointersFollowTheActiveStack) {
  CpuBench bench;  // supervisor, M = 0: A7 is the interrupt stack
  uint32_t value = 0x9000;
  m68k_write_control_reg(0x804, value);
  EXPECT_EQ(bench.A(7), 0x9000u);
  value = 0x5000;
  m68k_write_control_reg(0x803, value);
  EXPECT_EQ(bench.A(7), 0x9000u);
  uint32_t read = 0;
  m68k_read_control_reg(0x803, read);
  EXPECT_EQ(read, 0x5000u);  // the stored MSP while M = 0
  // Setting M saves A7, 0x9000, as the interrupt stack pointer and loads 0x5000 from the stored
  // MSP. The next line changes A7 alone, so the read of 0x803 can tell the live register from the
  // stored field.
  bench.SetSR(0x3000);
  bench.A(7) = 0x5100;
  m68k_read_control_reg(0x803, read);
  EXPECT_EQ(read, 0x5100u);  // with M = 1 the current A7
  m68k_read_control_reg(0x804, read);
  EXPECT_EQ(read, 0x9000u);
}
#endif

// MOVEC to an undefined register enters vector 4 with the MOVEC as return address.
TEST(CpuControlTest, UndefinedControlRegisterWrite) {
  for (uint32_t code : kUndefinedCodes) {
    SCOPED_TRACE(code);
    CpuBench bench;
    // The extension word holds the register number in its top four bits and the control code in
    // the low twelve: 0x1003 means D1 and code 0x003.
    bench.LoadCode(0x1000, {0x4E7B, static_cast<uint16_t>(0x1000 | code)});
    bench.SetPC(0x1004);  // after the opcode and the extension word
    bench.D(1) = 0xCAFE;
    uint32_t& reg = bench.D(1);
    m68k_write_control_reg(code, reg);
    EXPECT_EQ(bench.TakenVector(), 4);
    // The frame has SR at offset 0, the return address at 2 and the format word at 6. The return
    // address is the PC less the two words of the MOVEC, 0x1004 - 4.
    EXPECT_EQ(bench.Read32(bench.A(7) + 2), 0x1000u);
    // Format 0 with the vector offset 4 * 4 = 0x10.
    EXPECT_EQ(bench.Read16(bench.A(7) + 6), 0x0010u);
    EXPECT_EQ(bench.D(1), 0xCAFEu);
  }
}

// Unlike the write, a read from an undefined code raises no guest exception but ends the process
// by signal. The message names the word found four bytes before the PC, so the code must be loaded
// as well.
TEST(CpuControlDeathTest, UndefinedControlRegisterReadEndsTheProgram) {
  CpuBench bench;
  bench.LoadCode(0x1000, {0x4E7A, 0x1003});
  bench.SetPC(0x1004);
  uint32_t& reg = bench.D(1);
  EXPECT_EXIT(m68k_read_control_reg(0x003, reg), testing::KilledBySignal(SIGUSR2),
              "Kelb: Illegal instruction: 4e7a at 00001000\n");
}

// The independent reference: 128-bit arithmetic.
using u128 = unsigned __int128;
using s128 = __int128;

// Builds the extension word the cores decode: Dl (Dq for a divide) from bit 12, signed in bit 11,
// 64-bit form in bit 10, Dh (Dr) in the low bits. Extension(1, true, true, 2) gives 0x1C02.
uint32_t Extension(uint32_t dl, bool is_signed, bool wide, uint32_t dh) {
  return dl << 12 | (is_signed ? 0x800 : 0) | (wide ? 0x400 : 0) | dh;
}

const uint32_t kEdgeValues[] = {0, 1, 2, 3, 10, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF,
                                0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF, 0x12345678, 0xFFFF0000};

TEST(CpuControlTest, MultiplyLongAgainstWideArithmetic) {
  CpuBench bench;
  // A fixed seed yields the same operands on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<uint32_t> values(std::begin(kEdgeValues), std::end(kEdgeValues));
  for (int i = 0; i < 24; ++i) values.push_back(random());
  for (uint32_t a : values) {
    for (uint32_t b : values) {
      for (int form = 0; form < 4; ++form) {
        const bool is_signed = form & 1, wide = form & 2;
        bench.D(1) = a;
        // A marker: the 32-bit form must leave Dh alone, the 64-bit form must overwrite it.
        bench.D(2) = 0x5555;
        bench.SetCCR(kX);
        m68k_multiply_long(0x4C00, b, Extension(1, is_signed, wide, 2));
        // The operands go through int32_t first so that they are sign-extended: 0xFFFFFFFF times 2
        // is -2 when signed, 0x1FFFFFFFE when unsigned.
        const u128 product = is_signed ? static_cast<u128>(static_cast<s128>(static_cast<int32_t>(a)) * static_cast<int32_t>(b))
                                       : static_cast<u128>(a) * b;
        const uint64_t p = static_cast<uint64_t>(product);
        // A signed product fits if sign-extending its low long gives it back. 0x10000 * 0x8000 =
        // 0x80000000 therefore fits unsigned but overflows signed.
        const bool fits = is_signed ? static_cast<int64_t>(p) == static_cast<int32_t>(p) : (p >> 32) == 0;
        const uint64_t stored = wide ? p : static_cast<uint32_t>(p);  // N and Z of what is stored
        uint32_t expected_ccr = kX | (stored == 0 ? kZ : 0) | ((stored >> (wide ? 63 : 31)) & 1 ? kN : 0) |
                                (!wide && !fits ? kV : 0);
        ASSERT_EQ(bench.D(1), static_cast<uint32_t>(p)) << a << " " << b << " " << form;
        ASSERT_EQ(bench.D(2), wide ? static_cast<uint32_t>(p >> 32) : 0x5555u);
        ASSERT_EQ(bench.CCR(), expected_ccr) << a << " " << b << " " << form;
      }
    }
  }
}

TEST(CpuControlTest, MultiplyLongEdgeCases) {
  CpuBench bench;
  bench.D(0) = 0x00010000;
  m68k_multiply_long(0x4C00, 0x00010000, Extension(0, true, false, 0));
  EXPECT_EQ(bench.D(0), 0u);
  EXPECT_EQ(bench.CCR(), kV | kZ);  // Z from the stored long, though the 64-bit product is not 0
  bench.D(0) = 0xFFFFFFFF;
  m68k_multiply_long(0x4C00, 0xFFFFFFFF, Extension(0, false, true, 1));
  EXPECT_EQ(bench.D(1), 0xFFFFFFFEu);
  EXPECT_EQ(bench.D(0), 1u);
  EXPECT_EQ(bench.CCR(), kN);
  bench.D(3) = 7;  // Dh = Dl keeps the low half
  // The product is 0x380000000, so storing the high half last would leave 3 in D3.
  m68k_multiply_long(0x4C00, 0x80000000, Extension(3, false, true, 3));
  EXPECT_EQ(bench.D(3), 0x80000000u);
}

TEST(CpuControlTest, DivideLongAgainstWideArithmetic) {
  CpuBench bench;
  std::mt19937 random(11);
  std::vector<uint32_t> values(std::begin(kEdgeValues), std::end(kEdgeValues));
  for (int i = 0; i < 16; ++i) values.push_back(random());
  for (uint32_t high : {0u, 1u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u}) {
    for (uint32_t low : values) {
      for (uint32_t divisor : values) {
        // Zero would also be undefined in the host division below; the vector 5 test covers it.
        if (divisor == 0) continue;
        for (int form = 0; form < 4; ++form) {
          const bool is_signed = form & 1, wide = form & 2;
          // The 32-bit form has no high half, so one pass with high = 0 is enough.
          if (!wide && high != 0) continue;
          bench.D(4) = low;
          bench.D(5) = wide ? high : 0x5A5A5A5A;
          // Z is set beforehand because the overflow branch expects X and Z to be still set beside
          // N and V.
          bench.SetCCR(kX | kZ);
          m68k_divide_long(0x4C40, divisor, Extension(4, is_signed, wide, 5), 0x1002);
          bool overflow;
          uint32_t quotient = 0, remainder = 0;
          if (is_signed) {
            // 128 bits are needed here: -2^63 / -1 is 2^63, which does not fit int64_t.
            const s128 dividend = wide ? static_cast<s128>(static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low))
                                       : static_cast<s128>(static_cast<int32_t>(low));
            // C++ truncates toward zero and gives the remainder the sign of the dividend, the rule
            // the core is held to.
            const s128 q = dividend / static_cast<int32_t>(divisor);
            const s128 r = dividend % static_cast<int32_t>(divisor);
            overflow = q < INT32_MIN || q > INT32_MAX;
            quotient = static_cast<uint32_t>(static_cast<int64_t>(q));
            remainder = static_cast<uint32_t>(static_cast<int64_t>(r));
          } else {
            const u128 dividend = wide ? (static_cast<u128>(high) << 32 | low) : low;
            // This happens once high reaches the divisor: 1:0 divided by 1 is 2^32, one more than
            // a long can hold.
            overflow = dividend / divisor > 0xFFFFFFFFu;
            quotient = static_cast<uint32_t>(dividend / divisor);
            remainder = static_cast<uint32_t>(dividend % divisor);
          }
          if (overflow) {
            ASSERT_EQ(bench.CCR(), kX | kZ | kN | kV) << high << ":" << low << "/" << divisor << " " << form;
            ASSERT_EQ(bench.D(4), low);
          } else {
            ASSERT_EQ(bench.D(4), quotient) << high << ":" << low << "/" << divisor << " " << form;
            ASSERT_EQ(bench.D(5), remainder);
            ASSERT_EQ(bench.CCR(), kX | (quotient == 0 ? kZ : 0) | ((quotient >> 31) ? kN : 0));
          }
        }
      }
    }
  }
}

TEST(CpuControlTest, DivideLongEdgeCases) {
  CpuBench bench;
  bench.D(0) = 10;
  m68k_divide_long(0x4C40, 3, Extension(0, false, false, 1), 0x1002);
  EXPECT_EQ(bench.D(0), 3u);
  EXPECT_EQ(bench.D(1), 1u);
  bench.D(0) = static_cast<uint32_t>(-10);
  m68k_divide_long(0x4C40, static_cast<uint32_t>(-3), Extension(0, true, false, 1), 0x1002);
  EXPECT_EQ(bench.D(0), 3u);
  EXPECT_EQ(bench.D(1), static_cast<uint32_t>(-1));
  bench.D(0) = 0x80000000;
  // -2^31 / -1 is 2^31, one above the largest signed quotient.
  m68k_divide_long(0x4C40, 0xFFFFFFFF, Extension(0, true, false, 0), 0x1002);
  EXPECT_EQ(bench.D(0), 0x80000000u);  // overflow: unchanged
  EXPECT_EQ(bench.CCR() & (kN | kV | kC), kN | kV);
  bench.D(0) = 0x80000000;
  // Dividing by 1 gives the same register value as the overflow above, but as a valid quotient, so
  // V is what separates the two.
  m68k_divide_long(0x4C40, 1, Extension(0, true, false, 0), 0x1002);
  EXPECT_EQ(bench.D(0), 0x80000000u);
  EXPECT_EQ(bench.CCR() & (kN | kV), kN);
  // Dr = Dq, the ordinary form, keeps the quotient.
  bench.D(2) = 100;
  // 100 / 7 leaves remainder 2, which must not replace the quotient 14 in the shared register.
  m68k_divide_long(0x4C40, 7, Extension(2, false, false, 2), 0x1002);
  EXPECT_EQ(bench.D(2), 14u);
}

TEST(CpuControlTest, DivideByZeroTakesVectorFive) {
  CpuBench bench;
  bench.D(0) = 10;
  bench.D(1) = 20;
  bench.SetCCR(kX | kN | kC);
  bench.SetPC(0x1006);
  // The last argument is the address behind the opcode word; the frame reports the instruction
  // itself, 0x1002 - 2. The PC of 0x1006 is a different value, so the two addresses in the frame
  // cannot be confused.
  m68k_divide_long(0x4C40, 0, Extension(0, false, true, 1), 0x1002);
  EXPECT_EQ(bench.TakenVector(), 5);
  EXPECT_EQ(bench.D(0), 10u);
  EXPECT_EQ(bench.D(1), 20u);
  EXPECT_EQ(bench.Read16(bench.A(7)) & 0x1F, kX | kN | kC);
  // Format 2, the frame with an extra instruction address at offset 8, and vector offset 5 * 4 =
  // 0x14.
  EXPECT_EQ(bench.Read16(bench.A(7) + 6), 0x2014u);
  EXPECT_EQ(bench.Read32(bench.A(7) + 8), 0x1000u);
  EXPECT_EQ(bench.Read32(bench.A(7) + 2), 0x1006u);
}

TEST(CpuControlTest, ALineWordEntersVectorTenAtItsOwnAddress) {
  CpuBench bench;
  bench.LoadCode(0x1000, {0xA9F0});
  bench.SetPC(0x1000);
  bench.Step();
  EXPECT_EQ(bench.TakenVector(), 10);
  // The return address is the A-line word itself, not the word after it, so a handler can read the
  // opcode through it.
  EXPECT_EQ(bench.Read32(bench.A(7) + 2), 0x1000u);
  EXPECT_EQ(bench.Read16(bench.A(7) + 6), 0x0028u);
}

TEST(CpuControlDeathTest, IllegalWordsEndTheProgram) {
  CpuBench bench;
  bench.LoadCode(0x1000, {0x4AFC});
  bench.SetPC(0x1000);
  // The step runs in the child process, so the bench in this process is unchanged and can be
  // loaded again for the next case.
  EXPECT_EXIT(bench.Step(), testing::KilledBySignal(SIGUSR2), "Kelb: Illegal instruction: 4afc at 00001000\n");
#if !KELB_FPU_68881
  bench.LoadCode(0x1000, {0xF200, 0x0000});
  bench.SetPC(0x1000);
  EXPECT_EXIT(bench.Step(), testing::KilledBySignal(SIGUSR2), "Kelb: Illegal instruction: f200 at 00001000\n");
#endif
}

}  // namespace
