// The mnemonics of the decoded opcode records: each name with its id, written once. The list
// gives the enum of ids, the name list that the decoder searches and the limit of the ids.
#pragma once

#include <cstdint>
#include <string_view>

// NAME(name, id) in the order in which the decoder compares names, so that where two entries
// could match the first one wins. NAME_AGAIN repeats an entry of the list as a name only: FBcc
// stands in it twice.
#define M68K_MNEMONICS(NAME, NAME_AGAIN) \
  NAME(ILLEGAL, 0)      \
  NAME(OR, 1)           \
  NAME(CHK, 80)         \
  NAME(CHK2, 81)        \
  NAME(AND, 2)          \
  NAME(EOR, 3)          \
  NAME(ORSR, 4)         \
  NAME(ANDSR, 5)        \
  NAME(EORSR, 6)        \
  NAME(SUB, 7)          \
  NAME(SUBA, 8)         \
  NAME(SUBX, 9)         \
  NAME(SBCD, 10)        \
  NAME(ADD, 11)         \
  NAME(ADDA, 12)        \
  NAME(ADDX, 13)        \
  NAME(ABCD, 14)        \
  NAME(NEG, 15)         \
  NAME(NEGX, 16)        \
  NAME(NBCD, 17)        \
  NAME(CLR, 18)         \
  NAME(NOT, 19)         \
  NAME(TST, 20)         \
  NAME(BTST, 21)        \
  NAME(BCHG, 22)        \
  NAME(BCLR, 23)        \
  NAME(BSET, 24)        \
  NAME(CMP, 25)         \
  NAME(CMPM, 26)        \
  NAME(CMPA, 27)        \
  NAME(MVPRM, 28)       \
  NAME(MVPMR, 29)       \
  NAME(MOVE, 30)        \
  NAME(MOVEA, 31)       \
  NAME(MVSR2, 32)       \
  NAME(MV2SR, 33)       \
  NAME(SWAP, 34)        \
  NAME(EXG, 35)         \
  NAME(EXT, 36)         \
  NAME(MVMEL, 37)       \
  NAME(MVMLE, 38)       \
  NAME(TRAP, 39)        \
  NAME(MVR2USP, 40)     \
  NAME(MVUSP2R, 41)     \
  NAME(NOP, 43)         \
  NAME(RESET, 42)       \
  NAME(RTE, 45)         \
  NAME(RTD, 46)         \
  NAME(LINK, 47)        \
  NAME(UNLK, 48)        \
  NAME(RTS, 49)         \
  NAME(STOP, 44)        \
  NAME(TRAPV, 50)       \
  NAME(RTR, 51)         \
  NAME(JSR, 52)         \
  NAME(JMP, 53)         \
  NAME(BSR, 54)         \
  NAME(Bcc, 55)         \
  NAME(LEA, 56)         \
  NAME(PEA, 57)         \
  NAME(DBcc, 58)        \
  NAME(Scc, 59)         \
  NAME(DIVU, 60)        \
  NAME(DIVS, 61)        \
  NAME(MULU, 62)        \
  NAME(MULS, 63)        \
  NAME(ASR, 64)         \
  NAME(ASL, 65)         \
  NAME(LSR, 66)         \
  NAME(LSL, 67)         \
  NAME(ROL, 68)         \
  NAME(ROR, 69)         \
  NAME(ROXL, 70)        \
  NAME(ROXR, 71)        \
  NAME(ASRW, 72)        \
  NAME(ASLW, 73)        \
  NAME(LSRW, 74)        \
  NAME(LSLW, 75)        \
  NAME(ROLW, 76)        \
  NAME(RORW, 77)        \
  NAME(ROXLW, 78)       \
  NAME(ROXRW, 79)       \
  NAME(MOVE2C, 83)      \
  NAME(MOVEC2, 82)      \
  NAME(CAS, 84)         \
  NAME(CAS2, 85)        \
  NAME(MULL, 87)        \
  NAME(DIVL, 86)        \
  NAME(BFTST, 88)       \
  NAME(BFEXTU, 89)      \
  NAME(BFCHG, 90)       \
  NAME(BFEXTS, 91)      \
  NAME(BFCLR, 92)       \
  NAME(BFFFO, 93)       \
  NAME(BFSET, 94)       \
  NAME(BFINS, 95)       \
  NAME(PACK, 96)        \
  NAME(UNPK, 97)        \
  NAME(TAS, 98)         \
  NAME(BKPT, 99)        \
  NAME(CALLM, 100)      \
  NAME(RTM, 101)        \
  NAME(TRAPcc, 102)     \
  NAME(MOVES, 103)      \
  NAME(FPP, 104)        \
  NAME(FDBcc, 105)      \
  NAME(FScc, 106)       \
  NAME(FTRAPcc, 107)    \
  NAME(FBcc, 108)       \
  NAME_AGAIN(FBcc, 108) \
  NAME(FSAVE, 109)      \
  NAME(FRESTORE, 110)   \
  NAME(MMUOP, 111)

enum m68k_mnemonic : uint8_t {
#define M68K_MNEMONIC_ID(name, id) MN_##name = id,
#define M68K_MNEMONIC_SKIP(name, id)
  M68K_MNEMONICS(M68K_MNEMONIC_ID, M68K_MNEMONIC_SKIP)
#undef M68K_MNEMONIC_ID
#undef M68K_MNEMONIC_SKIP
};

struct m68k_mnemonic_name {
  uint32_t id;
  const char* name;
};

// The decoder's lookup list, ended by an entry with an empty name.
inline constexpr m68k_mnemonic_name m68k_mnemonic_names[] = {
#define M68K_MNEMONIC_ENTRY(name, id) {id, #name},
    M68K_MNEMONICS(M68K_MNEMONIC_ENTRY, M68K_MNEMONIC_ENTRY)
#undef M68K_MNEMONIC_ENTRY
    {0, ""},
};

// One more than the highest id: the size of a table indexed by mnemonic.
constexpr uint32_t kMnemonicIdLimit = [] {
  uint32_t limit = 0;
  for (const m68k_mnemonic_name& entry : m68k_mnemonic_names)
    if (entry.id >= limit) limit = entry.id + 1;
  return limit;
}();

// The first name of the id, or "?" for an id that has none.
constexpr const char* m68k_mnemonic_text(uint32_t id) {
  for (const m68k_mnemonic_name* entry = m68k_mnemonic_names; entry->name[0]; ++entry)
    if (entry->id == id) return entry->name;
  return "?";
}

// An id names one mnemonic and a name has one id (a repeated entry repeats both), and every id
// below the limit is named, so that tables indexed by id have no holes.
constexpr bool m68k_mnemonic_list_is_consistent() {
  constexpr uint32_t count = sizeof m68k_mnemonic_names / sizeof m68k_mnemonic_names[0] - 1;
  bool named[kMnemonicIdLimit] = {};
  for (uint32_t i = 0; i < count; ++i) {
    named[m68k_mnemonic_names[i].id] = true;
    for (uint32_t j = i + 1; j < count; ++j) {
      const bool same_id = m68k_mnemonic_names[i].id == m68k_mnemonic_names[j].id;
      const bool same_name = std::string_view(m68k_mnemonic_names[i].name) == m68k_mnemonic_names[j].name;
      if (same_id != same_name) return false;
    }
  }
  for (bool is_named : named)
    if (!is_named) return false;
  return true;
}
static_assert(m68k_mnemonic_list_is_consistent());
