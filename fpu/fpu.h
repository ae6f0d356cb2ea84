// The 68881 floating-point coprocessor of kelb881, reached only through the F-line opcode
// handlers. FP0-FP7 are host doubles in m68k_cpu.fp; every memory operand is converted to and
// from a double on each transfer. The host's floating-point exceptions stay masked: invalid
// operations give IEEE default results and nothing traps.
#pragma once

#include <cstdint>

// FPSR condition bits.
constexpr uint32_t kFpsrN = 0x08000000;
constexpr uint32_t kFpsrZ = 0x04000000;
constexpr uint32_t kFpsrI = 0x02000000;
constexpr uint32_t kFpsrNan = 0x01000000;

// Operand formats of the general class (extension bits 12-10).
enum fpu_format : uint32_t {
  kFormatLong = 0,
  kFormatSingle = 1,
  kFormatExtended = 2,
  kFormatPacked = 3,
  kFormatWord = 4,
  kFormatDouble = 5,
  kFormatByte = 6,
  kFormatNone = 7,
};

// Bytes of each format in memory; the second table is used for A7 and for immediates, where a
// byte takes a whole word.
extern const uint32_t fpu_format_size[8];
extern const uint32_t fpu_format_size_a7[8];

// The instruction classes (general.cpp).
void fpu_general(uint32_t opcode, uint32_t extension);

// FSCALE: d x 2^s, a fraction of s included, rounded once (scale.cpp).
double fpu_scale(double d, double s);

// The conditional and state-frame instructions (conditional.cpp).
int fpu_condition(uint32_t predicate);  // 1 true, 0 false, -1 for predicates 32-63
void fpu_scc(uint32_t opcode, uint32_t extension);
void fpu_dbcc(uint32_t opcode, uint32_t extension);
void fpu_trapcc(uint32_t opcode, uint32_t extension, uint32_t extension_address);
void fpu_bcc(uint32_t opcode, uint32_t displacement_address, uint32_t displacement);
void fpu_save(uint32_t opcode);
void fpu_restore(uint32_t opcode);

// Effective addresses of floating-point operands (operands.cpp). Each returns false for a
// mode or format that the instruction does not support.
bool fpu_load_operand(uint32_t opcode, uint32_t extension, double& out);
bool fpu_store_operand(double value, uint32_t opcode, uint32_t extension);
bool fpu_control_address(uint32_t opcode, uint32_t& address);

// Conversions between a double and the memory words of each format (formats.cpp); the
// first word is the one at the lowest address.
double fpu_from_single(uint32_t value);
uint32_t fpu_to_single(double value);
double fpu_from_double(uint32_t high, uint32_t low);
void fpu_to_double(double value, uint32_t words[2]);
double fpu_from_extended(uint32_t w1, uint32_t w2, uint32_t w3);
void fpu_to_extended(double value, uint32_t words[3]);
double fpu_from_packed(uint32_t w1, uint32_t w2, uint32_t w3);
void fpu_to_packed(double value, uint32_t words[3]);
// The integer formats: truncation toward zero; NaN and values outside the 32-bit range give
// 0x80000000, of which W and B keep their low bits.
uint32_t fpu_to_integer(double value);

// The unsupported-form path: the PC goes back to the instruction's extension word (2 past the
// opcode) and the illegal-instruction path takes over.
void fpu_unsupported(uint32_t opcode, uint32_t extension_address);
