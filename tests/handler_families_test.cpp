// Which instruction families of this build have handlers written: every mnemonic that owns a
// model opcode is listed as implemented or remaining, and the finished families must stay
// implemented.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "cpu/decoder.h"
#include "cpu/handlers/families.h"
#include "cpu/mnemonics.h"

namespace {

template <size_t... Ids>
constexpr std::array<bool, kMnemonicIdLimit> ImplementedFamilies(std::index_sequence<Ids...>) {
  return {M68kFamily<static_cast<uint8_t>(Ids)>::implemented...};
}

constexpr std::array<bool, kMnemonicIdLimit> kImplemented =
    ImplementedFamilies(std::make_index_sequence<kMnemonicIdLimit>{});

// The mnemonic ids that own at least one model opcode in this build's decoded table.
std::set<uint32_t> MnemonicsWithHandlers() {
  m68k_decode_definitions();
  m68k_share_handlers();
  std::set<uint32_t> ids;
  for (uint32_t opcode = 0; opcode < 65536; ++opcode) {
    const m68k_opcode_info& info = m68k_opcode_table[opcode];
    if (info.mnemonic_id != 0 && info.share_with == -1) ids.insert(info.mnemonic_id);
  }
  return ids;
}

TEST(HandlerFamiliesTest, ListsTheFamiliesStillToBeWritten) {
  const std::set<uint32_t> ids = MnemonicsWithHandlers();
  std::string remaining;
  std::set<uint32_t> remaining_ids;
  for (uint32_t id : ids) {
    if (kImplemented[id]) continue;
    remaining += ' ';
    remaining += m68k_mnemonic_text(id);
    remaining_ids.insert(id);
  }
  std::printf("[ families ] %s: %zu with handlers, %zu remaining:%s\n", KELB_VARIANT, ids.size(),
              remaining_ids.size(), remaining.c_str());
  // Every family is written, the floating-point ones included in the build that has them.
  EXPECT_EQ(remaining_ids, std::set<uint32_t>{});
}

// How many handlers each group of instruction families has in this build.
TEST(HandlerFamiliesTest, HandlersPerGroupOfFamilies) {
  m68k_decode_definitions();
  m68k_share_handlers();
  uint32_t models[kMnemonicIdLimit] = {};
  for (uint32_t opcode = 0; opcode < 65536; ++opcode) {
    const m68k_opcode_info& info = m68k_opcode_table[opcode];
    if (info.mnemonic_id != 0 && info.share_with == -1) ++models[info.mnemonic_id];
  }
  const bool full = KELB_CPU_68020;
  const struct {
    const char* group;
    std::set<uint8_t> ids;
    uint32_t handlers;
  } groups[] = {
      {"add, subtract, compare, negate",
       {MN_ADD, MN_ADDA, MN_ADDX, MN_SUB, MN_SUBA, MN_SUBX, MN_CMP, MN_CMPA, MN_CMPM, MN_NEG, MN_NEGX},
       412},
      {"multiply and divide", {MN_MULU, MN_MULS, MN_DIVU, MN_DIVS, MN_MULL, MN_DIVL}, full ? 66u : 44u},
      {"decimal", {MN_ABCD, MN_SBCD, MN_NBCD, MN_PACK, MN_UNPK}, full ? 16u : 12u},
      {"logical", {MN_AND, MN_OR, MN_EOR, MN_NOT}, 228},
      {"shifts and rotates",
       {MN_ASR, MN_ASL, MN_LSR, MN_LSL, MN_ROL, MN_ROR, MN_ROXL, MN_ROXR, MN_ASRW, MN_ASLW, MN_LSRW, MN_LSLW,
        MN_ROLW, MN_RORW, MN_ROXLW, MN_ROXRW},
       104},
      {"bit operations and bit fields",
       {MN_BTST, MN_BCHG, MN_BCLR, MN_BSET, MN_TAS, MN_BFTST, MN_BFEXTU, MN_BFCHG, MN_BFEXTS, MN_BFCLR, MN_BFFFO,
        MN_BFSET, MN_BFINS},
       full ? 146u : 90u},
      {"conditional", {MN_Bcc, MN_BSR, MN_DBcc, MN_Scc, MN_TRAPcc}, full ? 240u : 192u},
      {"subroutine, trap and system control",
       {MN_JMP, MN_JSR, MN_RTS, MN_RTD, MN_RTR, MN_RTE, MN_TRAP, MN_TRAPV, MN_LINK, MN_UNLK, MN_NOP, MN_RESET,
        MN_STOP, MN_MVR2USP, MN_MVUSP2R, MN_MOVEC2, MN_MOVE2C, MN_MVSR2, MN_MV2SR, MN_ORSR, MN_ANDSR, MN_EORSR,
        MN_BKPT},
       full ? 75u : 73u},
      {"bounds, compare-and-swap, MOVES, module calls",
       {MN_CHK, MN_CHK2, MN_CAS, MN_CAS2, MN_MOVES, MN_CALLM, MN_RTM},
       full ? 96u : 22u},
      {"floating point", {MN_FPP, MN_FDBcc, MN_FScc, MN_FTRAPcc, MN_FBcc, MN_FSAVE, MN_FRESTORE},
       KELB_FPU_68881 ? 40u : 0u},
  };
  for (const auto& group : groups) {
    uint32_t handlers = 0;
    for (uint8_t id : group.ids) handlers += models[id];
    EXPECT_EQ(handlers, group.handlers) << group.group;
  }
}

// The handlers of the data-movement, MOVEM and MOVEP families are the same in every build.
TEST(HandlerFamiliesTest, DataMovementHandlersInEveryBuild) {
  m68k_decode_definitions();
  m68k_share_handlers();
  uint32_t models[kMnemonicIdLimit] = {};
  for (uint32_t opcode = 0; opcode < 65536; ++opcode) {
    const m68k_opcode_info& info = m68k_opcode_table[opcode];
    if (info.mnemonic_id != 0 && info.share_with == -1) ++models[info.mnemonic_id];
  }
  const struct {
    uint8_t id;
    uint32_t handlers;
    bool movem_or_movep;
  } expected[] = {
      {MN_MOVE, 88 + 96 + 96 + 1, false}, {MN_MOVEA, 24, false}, {MN_LEA, 7, false},    {MN_PEA, 7, false},
      {MN_EXG, 3, false},                 {MN_SWAP, 1, false},   {MN_EXT, 3, false},    {MN_CLR, 24, false},
      {MN_TST, 35, false},                {MN_MVMLE, 12, true},  {MN_MVMEL, 16, true},  {MN_MVPRM, 2, true},
      {MN_MVPMR, 2, true},
  };
  uint32_t data_movement = 0, movem_movep = 0;
  for (const auto& family : expected) {
    EXPECT_EQ(models[family.id], family.handlers) << m68k_mnemonic_text(family.id);
    (family.movem_or_movep ? movem_movep : data_movement) += models[family.id];
  }
  EXPECT_EQ(data_movement, 385u);
  EXPECT_EQ(movem_movep, 32u);
}

}  // namespace
