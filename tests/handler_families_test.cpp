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

std::string MnemonicName(uint32_t id) {
  for (const m68k_mnemonic_name* entry = m68k_mnemonic_names; entry->name[0]; ++entry)
    if (entry->id == id) return entry->name;
  return std::to_string(id);
}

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

// Families whose handlers are complete.
constexpr uint8_t kFinishedFamilies[] = {MN_MOVE, MN_MOVEA, MN_LEA,   MN_PEA,   MN_EXG,   MN_SWAP, MN_EXT,
                                         MN_CLR,  MN_TST,   MN_MVMLE, MN_MVMEL, MN_MVPRM, MN_MVPMR};

TEST(HandlerFamiliesTest, ListsTheFamiliesStillToBeWritten) {
  const std::set<uint32_t> ids = MnemonicsWithHandlers();
  std::string remaining;
  int remaining_count = 0;
  for (uint32_t id : ids) {
    if (kImplemented[id]) continue;
    remaining += ' ';
    remaining += MnemonicName(id);
    ++remaining_count;
  }
  std::printf("[ families ] %s: %zu with handlers, %d remaining:%s\n", KELB_VARIANT, ids.size(), remaining_count,
              remaining.c_str());

  for (uint8_t id : kFinishedFamilies) {
    EXPECT_TRUE(ids.count(id)) << MnemonicName(id) << " has no handler in this build";
    EXPECT_TRUE(kImplemented[id]) << MnemonicName(id) << " is not implemented";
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
    EXPECT_EQ(models[family.id], family.handlers) << MnemonicName(family.id);
    (family.movem_or_movep ? movem_movep : data_movement) += models[family.id];
  }
  EXPECT_EQ(data_movement, 385u);
  EXPECT_EQ(movem_movep, 32u);
}

}  // namespace
