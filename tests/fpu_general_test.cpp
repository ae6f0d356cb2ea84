// The general class of the 68881 on kelb881: the operations with the status bits they leave, the
// constant ROM, the moves of the control registers and the register lists of FMOVEM, and the
// forms that take the illegal-instruction path.
#include <gtest/gtest.h>

#if KELB_FPU_68881

#include <array>
#include <bit>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cpu_bench.h"
#include "fpu/fpu.h"

namespace {

constexpr uint32_t kP = 0x20000;  // where single instructions are placed
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr uint32_t N = kFpsrN, Z = kFpsrZ, NAN_ = kFpsrNan;

uint64_t Bits(double value) { return std::bit_cast<uint64_t>(value); }

// The extension word of a register-to-register operation.
uint16_t Operation(uint32_t source, uint32_t destination, uint32_t code) {
  return static_cast<uint16_t>(source << 10 | destination << 7 | code);
}

// Runs one instruction placed at kP and checks that the PC went past all of its words.
void Execute(CpuBench& bench, const std::vector<uint16_t>& words) {
  bench.LoadCode(kP, words);
  bench.SetPC(kP);
  bench.Step();
  EXPECT_EQ(bench.PC(), kP + 2 * words.size());
}

struct OperationCase {
  const char* what;
  uint32_t code;
  double d;  // FP2, the destination
  double s;  // FP1, the source
  double result;
  uint32_t fpsr;
};

// Every operation code with its result and the condition bits, which replace the whole FPSR.
const OperationCase kOperationCases[] = {
    {"FMOVE", 0x00, 9, -1.5, -1.5, N},
    {"FINT ties to even, down", 0x01, 0, 2.5, 2, 0},
    {"FINT ties to even, negative", 0x01, 0, -2.5, -2, N},
    {"FINT rounds to nearest", 0x01, 0, -2.7, -3, N},
    {"FINT beyond 32 bits", 0x01, 0, 1e300, 1e300, 0},
    {"FSINH", 0x02, 0, 1, std::sinh(1.0), 0},
    {"FINTRZ", 0x03, 0, -2.7, -2, N},
    {"FINTRZ beyond 32 bits", 0x03, 0, 3e9 + 0.5, 3e9, 0},
    {"FSQRT", 0x04, 0, 2.25, 1.5, 0},
    {"FSQRT of a negative number", 0x04, 0, -1, kNaN, N | NAN_},
    {"FLOGNP1 keeps small arguments", 0x06, 0, 1e-20, 1e-20, 0},
    {"FLOGNP1", 0x06, 0, 1, std::log1p(1.0), 0},
    {"FETOXM1 keeps small arguments", 0x08, 0, -1e-20, -1e-20, N},
    {"FTANH", 0x09, 0, 0.5, std::tanh(0.5), 0},
    {"FATAN", 0x0A, 0, kInf, std::atan(kInf), 0},
    {"FASIN out of range", 0x0C, 0, 2, kNaN, N | NAN_},
    {"FATANH keeps small arguments", 0x0D, 0, 1e-20, 1e-20, 0},
    {"FATANH of 1", 0x0D, 0, 1, kInf, 0},
    {"FSIN", 0x0E, 0, -0.5, std::sin(-0.5), N},
    {"FTAN", 0x0F, 0, 1, std::tan(1.0), 0},
    {"FETOX", 0x10, 0, -kInf, 0, Z},
    {"FTWOTOX", 0x11, 0, 10, 1024, 0},
    {"FTENTOX", 0x12, 0, -2, 0.01, 0},
    {"FLOGN of 0", 0x14, 0, 0, -kInf, N},
    {"FLOGN of a negative number", 0x14, 0, -1, kNaN, N | NAN_},
    {"FLOG10", 0x15, 0, 1000, 3, 0},
    {"FLOG2 of a power of two is exact", 0x16, 0, std::ldexp(1.0, 29), 29, 0},
    {"FLOG2", 0x16, 0, 0.125, -3, N},
    {"FABS", 0x18, 0, -3, 3, 0},
    {"FABS of -0.0 is +0.0", 0x18, 0, -0.0, 0.0, Z},
    {"FCOSH", 0x19, 0, -1, std::cosh(1.0), 0},
    {"FNEG of +0.0 is -0.0", 0x1A, 0, 0.0, -0.0, Z},
    {"FNEG of -infinity", 0x1A, 0, -kInf, kInf, 0},
    {"FACOS", 0x1C, 0, -1, std::acos(-1.0), 0},
    {"FCOS", 0x1D, 0, 0, 1, 0},
    {"FGETEXP of 1", 0x1E, 0, 1.0, 0, Z},
    {"FGETEXP of 0.75", 0x1E, 0, 0.75, -1, N},
    {"FGETEXP of 0", 0x1E, 0, 0, -1, N},
    {"FGETEXP of a denormal", 0x1E, 0, std::numeric_limits<double>::denorm_min(), -1074, N},
    {"FGETEXP of infinity", 0x1E, 0, kInf, kNaN, N | NAN_},
    {"FGETMAN of 0.75", 0x1F, 0, 0.75, 1.5, 0},
    {"FGETMAN of -12", 0x1F, 0, -12, -1.5, N},
    {"FGETMAN of 0", 0x1F, 0, 0, 0, Z},
    {"FDIV", 0x20, 1, 4, 0.25, 0},
    {"FDIV by zero", 0x20, -1, 0, -kInf, N},
    {"FDIV zero by zero", 0x20, 0, 0, kNaN, N | NAN_},
    {"FMOD", 0x21, 7, 2, 1, 0},
    {"FMOD negative", 0x21, -7, 2, -1, N},
    {"FMOD of a large value is exact", 0x21, 1e20, 3, 1, 0},
    {"FMOD by infinity", 0x21, 5, kInf, 5, 0},
    {"FMOD by zero", 0x21, 5, 0, kNaN, N | NAN_},
    {"FADD", 0x22, 1, 2, 3, 0},
    {"FADD of opposite infinities", 0x22, kInf, -kInf, kNaN, N | NAN_},
    {"FMUL", 0x23, -3, 0.5, -1.5, N},
    {"FMUL overflows to infinity", 0x23, 1e300, 1e300, kInf, 0},
    {"FSGLDIV keeps double precision", 0x24, 1, 3, 1.0 / 3.0, 0},
    {"FREM to the even quotient", 0x25, 7, 2, -1, N},
    {"FREM of a large value is exact", 0x25, 1e20, 3, 1, 0},
    {"FREM by zero", 0x25, 1, 0, kNaN, N | NAN_},
    {"FSCALE by an integer is exact", 0x26, 1, 3, 8, 0},
    {"FSCALE down", 0x26, 3, -1, 1.5, 0},
    {"FSCALE with a fraction", 0x26, 1, 0.5, std::sqrt(2.0), 0},
    {"FSCALE beyond the range", 0x26, -1, 5000, -kInf, N},
    {"FSCALE below the range", 0x26, 1, -5000, 0, Z},
    {"FSCALE of the largest number", 0x26, std::numeric_limits<double>::max(), -1023,
     std::ldexp(std::numeric_limits<double>::max(), -1023), 0},
    {"FSCALE of zero by infinity", 0x26, 0, kInf, kNaN, N | NAN_},
    {"FSGLMUL keeps double precision", 0x27, 1.0 / 3.0, 3, 1, 0},
    {"FSUB to +0.0", 0x28, 2.5, 2.5, 0, Z},
    {"FSUB", 0x28, 1, 2.5, -1.5, N},
    {"FCMP of equal values", 0x38, 2, 2, 2, Z},
    {"FCMP of a smaller destination", 0x38, 1, 2, 1, N},
    {"FCMP of a greater destination", 0x38, 3, -kInf, 3, 0},
    {"FCMP of +infinity with itself", 0x38, kInf, kInf, kInf, Z},
    {"FCMP of -infinity with itself", 0x38, -kInf, -kInf, -kInf, Z},
    {"FCMP of +0.0 with -0.0", 0x38, 0.0, -0.0, 0.0, Z},
    {"FCMP with a NaN", 0x38, 1, kNaN, 1, N | NAN_},
    {"FCMP of the largest numbers", 0x38, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
     std::numeric_limits<double>::max(), 0},
    {"FTST of a NaN", 0x3A, 4, kNaN, 4, N | NAN_},
    {"FTST of -0.0", 0x3A, 4, -0.0, 4, Z},
    {"FTST of -infinity", 0x3A, 4, -kInf, 4, N},
    {"FTST of +infinity", 0x3A, 4, kInf, 4, 0},
};

TEST(FpuGeneralTest, OperationsResultsAndStatusBits) {
  CpuBench bench;
  for (const OperationCase& c : kOperationCases) {
    m68k_cpu.fp[1] = c.s;
    m68k_cpu.fp[2] = c.d;
    m68k_cpu.fpsr = 0xFFFFFFFF;  // every other bit is cleared by the operation
    Execute(bench, {0xF200, Operation(1, 2, c.code)});
    if (std::isnan(c.result)) EXPECT_TRUE(std::isnan(m68k_cpu.fp[2])) << c.what;
    else EXPECT_EQ(Bits(m68k_cpu.fp[2]), Bits(c.result)) << c.what << ": " << m68k_cpu.fp[2];
    EXPECT_EQ(m68k_cpu.fpsr, c.fpsr) << c.what;
    EXPECT_EQ(Bits(m68k_cpu.fp[1]), Bits(c.s)) << c.what;
  }
}

TEST(FpuGeneralTest, SinCosWritesBothRegistersAndTakesTheStatusFromTheDestination) {
  CpuBench bench;
  m68k_cpu.fp[1] = 3;  // sin(3) > 0, cos(3) < 0
  Execute(bench, {0xF200, Operation(1, 2, 0x33)});
  EXPECT_EQ(m68k_cpu.fp[2], std::sin(3.0));
  EXPECT_EQ(m68k_cpu.fp[3], std::cos(3.0));
  EXPECT_EQ(m68k_cpu.fpsr, 0u);
  // The cosine register is the destination: the cosine stays and gives the status.
  Execute(bench, {0xF200, Operation(1, 2, 0x32)});
  EXPECT_EQ(m68k_cpu.fp[2], std::cos(3.0));
  EXPECT_EQ(m68k_cpu.fpsr, N);
}

TEST(FpuGeneralTest, ConstantRom) {
  const struct {
    uint32_t offset;
    double value;
    uint32_t fpsr;
  } cases[] = {
      {0x00, 3.141592653589793, 0},    {0x0B, 0.30102999566398120, 0}, {0x0C, 2.718281828459045, 0},
      {0x0D, 1.4426950408889634, 0},   {0x0E, M_LOG10E, 0},  {0x0F, 0.0, Z},
      {0x30, 0.6931471805599453, 0},   {0x31, 2.302585092994046, 0},   {0x32, 1, 0},
      {0x33, 10, 0},                   {0x34, 100, 0},                 {0x35, 1e4, 0},
      {0x36, 1e8, 0},                  {0x37, 1e16, 0},                {0x38, 1e32, 0},
      {0x39, 1e64, 0},                 {0x3A, 1e128, 0},               {0x3B, 1e256, 0},
  };
  // log10(e) is the nearest double, one unit above log(e) / log(10).
  CpuBench bench;
  for (const auto& c : cases) {
    m68k_cpu.fp[5] = -1;
    m68k_cpu.fpsr = N;
    Execute(bench, {0xF200, static_cast<uint16_t>(0x5C00 | 5 << 7 | c.offset)});
    EXPECT_EQ(Bits(m68k_cpu.fp[5]), Bits(c.value)) << std::hex << c.offset;
    EXPECT_EQ(m68k_cpu.fpsr, c.fpsr) << std::hex << c.offset;
  }
}

TEST(FpuGeneralTest, MovesBetweenDataRegistersAndFloatingPointRegisters) {
  CpuBench bench;
  bench.D(0) = static_cast<uint32_t>(-5);
  m68k_cpu.fpsr = 0;
  Execute(bench, {0xF200, 0x4180});  // FMOVE.L D0,FP3: a negative value sets N
  EXPECT_EQ(m68k_cpu.fp[3], -5.0);
  EXPECT_EQ(m68k_cpu.fpsr, N);
  m68k_cpu.fp[1] = 300.7;
  m68k_cpu.fpsr = 0x12345678;
  bench.D(0) = 0xAABBCCDD;
  Execute(bench, {0xF200, 0x7880});  // FMOVE.B FP1,D0: low byte 300 & 0xFF, FPSR unchanged
  EXPECT_EQ(bench.D(0), 0xAABBCC2Cu);
  EXPECT_EQ(m68k_cpu.fpsr, 0x12345678u);
  m68k_cpu.fp[1] = -1.5;
  Execute(bench, {0xF200, 0x7080});  // FMOVE.W FP1,D0
  EXPECT_EQ(bench.D(0), 0xAABBFFFFu);
  m68k_cpu.fp[1] = 1e10;
  Execute(bench, {0xF200, 0x6080});  // FMOVE.L FP1,D0 out of range
  EXPECT_EQ(bench.D(0), 0x80000000u);
  m68k_cpu.fp[1] = 1.0;
  Execute(bench, {0xF200, 0x6480});  // FMOVE.S FP1,D0
  EXPECT_EQ(bench.D(0), 0x3F800000u);
  bench.D(1) = 0xC0490FDB;
  Execute(bench, {0xF201, 0x4400});  // FMOVE.S D1,FP0
  EXPECT_EQ(m68k_cpu.fp[0], static_cast<double>(std::bit_cast<float>(0xC0490FDBu)));
  bench.D(1) = 0x1234FFFF;
  Execute(bench, {0xF201, 0x5000});  // FMOVE.W D1,FP0
  EXPECT_EQ(m68k_cpu.fp[0], -1.0);
  bench.D(1) = 0x12345680;
  Execute(bench, {0xF201, 0x5800});  // FMOVE.B D1,FP0
  EXPECT_EQ(m68k_cpu.fp[0], -128.0);
  bench.D(1) = 0x80000000;
  Execute(bench, {0xF201, 0x4000});  // FMOVE.L D1,FP0
  EXPECT_EQ(m68k_cpu.fp[0], -2147483648.0);
}

// FMOVEM of FPCR, FPSR and FPIAR in each kind of mode.
TEST(FpuGeneralTest, ControlRegisterMoves) {
  CpuBench bench;
  const auto set_control = [](uint32_t fpcr, uint32_t fpsr, uint32_t fpiar) {
    m68k_cpu.fpcr = fpcr;
    m68k_cpu.fpsr = fpsr;
    m68k_cpu.fpiar = fpiar;
  };
  const auto control = [] { return std::array<uint32_t, 3>{m68k_cpu.fpcr, m68k_cpu.fpsr, m68k_cpu.fpiar}; };
  using Control = std::array<uint32_t, 3>;

  // All three from -(A0): FPCR lowest, A0 lowered by 12.
  bench.A(0) = 0x3000;
  bench.Write32(0x2FF4, 0x11);
  bench.Write32(0x2FF8, 0x22);
  bench.Write32(0x2FFC, 0x33);
  set_control(0, 0, 0);
  Execute(bench, {0xF220, 0x9C00});
  EXPECT_EQ(control(), (Control{0x11, 0x22, 0x33}));
  EXPECT_EQ(bench.A(0), 0x2FF4u);
  // FPCR alone from -(A0) reads at A0 - 4.
  bench.A(0) = 0x3000;
  Execute(bench, {0xF220, 0x9000});
  EXPECT_EQ(m68k_cpu.fpcr, 0x33u);
  EXPECT_EQ(bench.A(0), 0x2FFCu);
  // All three to -(A0), in the same layout.
  bench.A(0) = 0x4000;
  set_control(0xA1, 0xA2, 0xA3);
  Execute(bench, {0xF220, 0xBC00});
  EXPECT_EQ(bench.A(0), 0x3FF4u);
  EXPECT_EQ((Control{bench.Read32(0x3FF4), bench.Read32(0x3FF8), bench.Read32(0x3FFC)}), (Control{0xA1, 0xA2, 0xA3}));
  // FPSR and FPIAR to (A1)+.
  bench.A(1) = 0x5000;
  Execute(bench, {0xF219, 0xAC00});
  EXPECT_EQ(bench.Read32(0x5000), 0xA2u);
  EXPECT_EQ(bench.Read32(0x5004), 0xA3u);
  EXPECT_EQ(bench.A(1), 0x5008u);
  // FPCR from (d16,A2): the register does not move.
  bench.A(2) = 0x6000;
  bench.Write32(0x6010, 0xC0DE);
  Execute(bench, {0xF22A, 0x9000, 0x0010});
  EXPECT_EQ(m68k_cpu.fpcr, 0xC0DEu);
  EXPECT_EQ(bench.A(2), 0x6000u);
  // FPIAR to A3; every register to D1 leaves the last, FPIAR; FPCR and FPSR from D2.
  Execute(bench, {0xF20B, 0xA400});
  EXPECT_EQ(bench.A(3), 0xA3u);
  Execute(bench, {0xF201, 0xBC00});
  EXPECT_EQ(bench.D(1), 0xA3u);
  bench.D(2) = 0x5555;
  Execute(bench, {0xF202, 0x9800});
  EXPECT_EQ(control(), (Control{0x5555, 0x5555, 0xA3}));
  // From an immediate: one long word each, in order; towards an immediate nothing happens.
  Execute(bench, {0xF23C, 0x9C00, 0x0000, 0x0010, 0x0000, 0x0020, 0x0000, 0x0030});
  EXPECT_EQ(control(), (Control{0x10, 0x20, 0x30}));
  Execute(bench, {0xF23C, 0xBC00});
  EXPECT_EQ(control(), (Control{0x10, 0x20, 0x30}));
  // No register selected: nothing moves, nor does A0.
  bench.A(0) = 0x3000;
  Execute(bench, {0xF218, 0x8000});
  EXPECT_EQ(bench.A(0), 0x3000u);
  // FPSR keeps what FMOVEM gave it until an operation replaces it.
  Execute(bench, {0xF23C, 0x8800, 0x0F00, 0x00FF});
  EXPECT_EQ(m68k_cpu.fpsr, 0x0F0000FFu);
  m68k_cpu.fp[1] = 2;
  Execute(bench, {0xF200, Operation(1, 1, 0x3A)});
  EXPECT_EQ(m68k_cpu.fpsr, 0u);
}

std::array<uint32_t, 3> ExtendedOf(double value) {
  std::array<uint32_t, 3> words;
  fpu_to_extended(value, words.data());
  return words;
}

std::array<uint32_t, 3> ExtendedAt(CpuBench& bench, uint32_t address) {
  return {bench.Read32(address), bench.Read32(address + 4), bench.Read32(address + 8)};
}

void NumberTheRegisters() {
  for (int i = 0; i < 8; ++i) m68k_cpu.fp[i] = 1.25 * (i + 1);
}

// FMOVEM of data registers: 12 bytes each in the extended format, FP0 at the lowest address of
// the block whichever way the list is walked.
TEST(FpuGeneralTest, DataRegisterListLayouts) {
  CpuBench bench;
  NumberTheRegisters();
  // FP0-FP7 to -(A7) with the predecrement mask FF, and back from (A7)+ with the postincrement mask.
  Execute(bench, {0xF227, 0xE0FF});
  EXPECT_EQ(bench.A(7), CpuBench::kSupervisorStack - 96);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ExtendedAt(bench, bench.A(7) + 12 * i), ExtendedOf(1.25 * (i + 1))) << i;
  for (double& fp : m68k_cpu.fp) fp = 0;
  Execute(bench, {0xF21F, 0xD0FF});
  EXPECT_EQ(bench.A(7), CpuBench::kSupervisorStack);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m68k_cpu.fp[i], 1.25 * (i + 1)) << i;

  // FP2 alone: mask 04 when predecrementing, 20 when postincrementing.
  m68k_cpu.fp[2] = -7.5;
  Execute(bench, {0xF227, 0xE004});
  EXPECT_EQ(bench.A(7), CpuBench::kSupervisorStack - 12);
  EXPECT_EQ(ExtendedAt(bench, bench.A(7)), ExtendedOf(-7.5));
  NumberTheRegisters();
  Execute(bench, {0xF21F, 0xD020});
  EXPECT_EQ(m68k_cpu.fp[2], -7.5);
  EXPECT_EQ(m68k_cpu.fp[1], 2.5);
  EXPECT_EQ(m68k_cpu.fp[3], 5.0);
  EXPECT_EQ(bench.A(7), CpuBench::kSupervisorStack);

  // A dynamic predecrement list: the low byte of D5, 0x81, is FP7 and FP0.
  NumberTheRegisters();
  bench.A(1) = 0x3000;
  bench.D(5) = 0xFFFFFF81;
  Execute(bench, {0xF221, 0xE850});
  EXPECT_EQ(bench.A(1), 0x3000u - 24);
  EXPECT_EQ(ExtendedAt(bench, 0x3000 - 24), ExtendedOf(1.25));
  EXPECT_EQ(ExtendedAt(bench, 0x3000 - 12), ExtendedOf(10.0));

  // A static postincrement list in a control mode: mask A0 is FP0 and FP2, the register stays.
  bench.A(0) = 0x4000;
  Execute(bench, {0xF210, 0xF0A0});
  EXPECT_EQ(bench.A(0), 0x4000u);
  EXPECT_EQ(ExtendedAt(bench, 0x4000), ExtendedOf(1.25));
  EXPECT_EQ(ExtendedAt(bench, 0x400C), ExtendedOf(3.75));
  // A dynamic postincrement list from (d16,A0).
  for (double& fp : m68k_cpu.fp) fp = 0;
  bench.D(3) = 0xA0;
  Execute(bench, {0xF228, 0xD830, 0x0000});
  EXPECT_EQ(m68k_cpu.fp[0], 1.25);
  EXPECT_EQ(m68k_cpu.fp[2], 3.75);
  EXPECT_EQ(m68k_cpu.fp[1], 0.0);

  // The walk follows the list mode: a postincrement list on -(A2) walks upwards from A2, and A2
  // ends at the final address.
  bench.A(2) = 0x5000;
  m68k_cpu.fp[0] = 9;
  Execute(bench, {0xF222, 0xF080});
  EXPECT_EQ(ExtendedAt(bench, 0x5000), ExtendedOf(9.0));
  EXPECT_EQ(bench.A(2), 0x500Cu);
  // An empty list moves nothing.
  bench.A(2) = 0x5000;
  Execute(bench, {0xF21A, 0xD000});
  EXPECT_EQ(bench.A(2), 0x5000u);
}

struct UnsupportedCase {
  const char* what;
  std::vector<uint16_t> words;
};

// Each ends the program with the illegal-instruction message at the instruction's address.
const UnsupportedCase kUnsupportedCases[] = {
    {"FMOVECR offset 01", {0xF200, 0x5C01}},
    {"FMOVECR offset 3C", {0xF200, 0x5C3C}},
    {"operation code 05", {0xF200, 0x0005}},
    {"operation code 39", {0xF200, 0x0039}},
    {"operation code 3B", {0xF200, 0x003B}},
    {"operation code 7F", {0xF200, 0x007F}},
    {"class 1", {0xF200, 0x2000}},
    {"an address register as the source", {0xF208, 0x4000}},
    {"Dn with the extended format", {0xF200, 0x4800}},
    {"Dn with the packed format", {0xF200, 0x4C00}},
    {"Dn with the double format", {0xF200, 0x5400}},
    {"FMOVE to an address register", {0xF208, 0x6000}},
    {"FMOVE.X to a data register", {0xF200, 0x6800}},
    {"FMOVE to memory without a format", {0xF210, 0x7C00}},
    {"FMOVEM of data registers to Dn", {0xF200, 0xE0FF}},
    {"FMOVEM of data registers from an immediate", {0xF23C, 0xD0FF}},
};

TEST(FpuGeneralDeathTest, UnsupportedFormsEndTheProgramAtTheInstruction) {
  for (const UnsupportedCase& c : kUnsupportedCases) {
    CpuBench bench;
    bench.LoadCode(kP, c.words);
    bench.SetPC(kP);
    const std::string message = "Kelb: Illegal instruction: " + [&] {
      char text[8];
      std::snprintf(text, sizeof text, "%04x", c.words[0]);
      return std::string(text);
    }() + " at 00020000\n";
    EXPECT_EXIT(bench.Step(), testing::KilledBySignal(SIGUSR2), message) << c.what;
  }
}

}  // namespace

#endif  // KELB_FPU_68881
