// The exception vectors that the processor enters, by the names of the 68000 family's vector
// table. The vector v is the long at VBR + 4v.
#pragma once

#include <cstdint>

enum m68k_vector : uint32_t {
  kVectorBusError = 2,
  kVectorAddressError = 3,
  kVectorIllegalInstruction = 4,
  kVectorDivideByZero = 5,
  kVectorChk = 6,     // CHK, CHK2
  kVectorTrapcc = 7,  // TRAPcc, TRAPV, FTRAPcc
  kVectorPrivilegeViolation = 8,
  kVectorTrace = 9,
  kVectorLine1010 = 10,  // the A-line emulator
  kVectorFormatError = 14,
  // An interrupt of level n takes the autovector base + n; level 0 is the spurious interrupt.
  kVectorSpuriousInterrupt = 24,
  kVectorAutovectorBase = kVectorSpuriousInterrupt,
  kVectorLevel1Autovector = 25,
  kVectorLevel7Autovector = 31,
  kVectorTrapBase = 32,  // TRAP #n takes the base + n
};

// The offset of a vector in the table, which the stack frames carry too.
constexpr uint32_t m68k_vector_offset(uint32_t vector) { return 4 * vector; }
