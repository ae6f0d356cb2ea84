// How many instruction definitions, decoded opcodes and handlers each build has, written once
// for all three builds: a change to a definition table changes its numbers here, and every test
// that counts takes them from here.
#pragma once

#include <cstdint>
#include <vector>

#include "cpu/build_switches.h"
#include "cpu/mnemonics.h"

// One number for each build.
struct PerBuild {
  uint32_t kelb881, kelb020, kelb000;
  // The number of the build under test.
  constexpr uint32_t here() const { return KELB_FPU_68881 ? kelb881 : KELB_CPU_68020 ? kelb020 : kelb000; }
};

inline constexpr PerBuild kDefinitions = {165, 155, 127};
inline constexpr PerBuild kDecodedOpcodes = {47794, 47474, 46386};  // opcodes with a mnemonic
inline constexpr PerBuild kPrivilegedHandlers = {64, 50, 29};

// The handlers of each top opcode nibble (each one a model opcode of the decoded table).
inline constexpr PerBuild kHandlersPerNibble[16] = {
    {316, 316, 242},  // 0: immediate forms, bit operations, MOVEP, CHK2/CMP2, CALLM, RTM, CAS, CAS2, MOVES
    {88, 88, 88},     // 1: MOVE.B
    {108, 108, 108},  // 2: MOVE.L, MOVEA.L
    {108, 108, 108},  // 3: MOVE.W, MOVEA.W
    {306, 306, 282},  // 4: miscellaneous
    {244, 244, 196},  // 5: ADDQ, SUBQ, Scc, DBcc, TRAPcc
    {48, 48, 48},     // 6: Bcc, BRA, BSR
    {1, 1, 1},        // 7: MOVEQ
    {82, 82, 78},     // 8: OR, DIVU.W, DIVS.W, SBCD, PACK, UNPK
    {86, 86, 86},     // 9: SUB, SUBA, SUBX
    {0, 0, 0},        // A: none
    {86, 86, 86},     // B: CMP, CMPA, CMPM, EOR
    {81, 81, 81},     // C: AND, MULU.W, MULS.W, ABCD, EXG
    {86, 86, 86},     // D: ADD, ADDA, ADDX
    {160, 160, 104},  // E: shifts, rotates, bit fields
    {40, 0, 0},       // F: floating point
};

constexpr uint32_t HandlersOfThisBuild() {
  uint32_t handlers = 0;
  for (const PerBuild& nibble : kHandlersPerNibble) handlers += nibble.here();
  return handlers;
}

// The handlers of each group of instruction families; every mnemonic that has handlers belongs
// to exactly one group.
struct FamilyGroup {
  const char* name;
  std::vector<uint8_t> mnemonics;
  PerBuild handlers;
};

inline const FamilyGroup kHandlersPerFamilyGroup[] = {
    {"data movement", {MN_MOVE, MN_MOVEA, MN_LEA, MN_PEA, MN_EXG, MN_SWAP, MN_EXT, MN_CLR, MN_TST}, {385, 385, 385}},
    {"MOVEM and MOVEP", {MN_MVMLE, MN_MVMEL, MN_MVPRM, MN_MVPMR}, {32, 32, 32}},
    {"add, subtract, compare, negate",
     {MN_ADD, MN_ADDA, MN_ADDX, MN_SUB, MN_SUBA, MN_SUBX, MN_CMP, MN_CMPA, MN_CMPM, MN_NEG, MN_NEGX},
     {412, 412, 412}},
    {"multiply and divide", {MN_MULU, MN_MULS, MN_DIVU, MN_DIVS, MN_MULL, MN_DIVL}, {66, 66, 44}},
    {"decimal", {MN_ABCD, MN_SBCD, MN_NBCD, MN_PACK, MN_UNPK}, {16, 16, 12}},
    {"logical", {MN_AND, MN_OR, MN_EOR, MN_NOT}, {228, 228, 228}},
    {"shifts and rotates",
     {MN_ASR, MN_ASL, MN_LSR, MN_LSL, MN_ROL, MN_ROR, MN_ROXL, MN_ROXR, MN_ASRW, MN_ASLW, MN_LSRW, MN_LSLW, MN_ROLW,
      MN_RORW, MN_ROXLW, MN_ROXRW},
     {104, 104, 104}},
    {"bit operations and bit fields",
     {MN_BTST, MN_BCHG, MN_BCLR, MN_BSET, MN_TAS, MN_BFTST, MN_BFEXTU, MN_BFCHG, MN_BFEXTS, MN_BFCLR, MN_BFFFO,
      MN_BFSET, MN_BFINS},
     {146, 146, 90}},
    {"conditional", {MN_Bcc, MN_BSR, MN_DBcc, MN_Scc, MN_TRAPcc}, {240, 240, 192}},
    {"subroutine, trap and system control",
     {MN_JMP, MN_JSR, MN_RTS, MN_RTD, MN_RTR, MN_RTE, MN_TRAP, MN_TRAPV, MN_LINK, MN_UNLK, MN_NOP, MN_RESET, MN_STOP,
      MN_MVR2USP, MN_MVUSP2R, MN_MOVEC2, MN_MOVE2C, MN_MVSR2, MN_MV2SR, MN_ORSR, MN_ANDSR, MN_EORSR, MN_BKPT},
     {75, 75, 73}},
    {"bounds, compare-and-swap, MOVES, module calls",
     {MN_CHK, MN_CHK2, MN_CAS, MN_CAS2, MN_MOVES, MN_CALLM, MN_RTM},
     {96, 96, 22}},
    {"floating point", {MN_FPP, MN_FDBcc, MN_FScc, MN_FTRAPcc, MN_FBcc, MN_FSAVE, MN_FRESTORE}, {40, 0, 0}},
};

// The handlers of single mnemonics, where a family's count alone would hide a change of its forms:
// the data-movement, MOVEM and MOVEP families, the same in every build.
struct MnemonicHandlers {
  uint8_t mnemonic;
  PerBuild handlers;
};

inline constexpr MnemonicHandlers kHandlersPerMnemonic[] = {
    {MN_MOVE, {88 + 96 + 96 + 1, 88 + 96 + 96 + 1, 88 + 96 + 96 + 1}},
    {MN_MOVEA, {24, 24, 24}},
    {MN_LEA, {7, 7, 7}},
    {MN_PEA, {7, 7, 7}},
    {MN_EXG, {3, 3, 3}},
    {MN_SWAP, {1, 1, 1}},
    {MN_EXT, {3, 3, 3}},
    {MN_CLR, {24, 24, 24}},
    {MN_TST, {35, 35, 35}},
    {MN_MVMLE, {12, 12, 12}},
    {MN_MVMEL, {16, 16, 16}},
    {MN_MVPRM, {2, 2, 2}},
    {MN_MVPMR, {2, 2, 2}},
};
