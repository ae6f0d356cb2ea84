// The instruction families behind this build's handlers: every family is reached by a definition,
// and each group of families has the handlers that the counts give. (A mnemonic of the
// definitions without a family needs no test: its handlers do not build.)
#include <gtest/gtest.h>

#include <array>
#include <type_traits>
#include <utility>

#include "cpu/decoder.h"
#include "cpu/handlers/families.h"
#include "cpu/mnemonics.h"
#include "build_counts.h"

namespace {

// The mnemonics with a family of their own: a written family does not derive from the base of
// the template that stands for none.
template <size_t... Ids>
constexpr std::array<bool, kMnemonicIdLimit> WrittenFamilies(std::index_sequence<Ids...>) {
  return {!std::is_base_of_v<M68kNoFamily, M68kFamily<static_cast<uint8_t>(Ids)>>...};
}

constexpr std::array<bool, kMnemonicIdLimit> kWrittenFamilies =
    WrittenFamilies(std::make_index_sequence<kMnemonicIdLimit>{});

// The number of model opcodes of each mnemonic in this build's decoded table.
std::array<uint32_t, kMnemonicIdLimit> HandlersPerMnemonic() {
  m68k_decode_definitions();
  m68k_share_handlers();
  std::array<uint32_t, kMnemonicIdLimit> models{};
  for (uint32_t opcode = 0; opcode < 65536; ++opcode) {
    const m68k_opcode_info& info = m68k_opcode_table[opcode];
    if (info.mnemonic_id != 0 && info.share_with == -1) ++models[info.mnemonic_id];
  }
  return models;
}

#if KELB_FPU_68881
// The fullest build has every definition that the other two have, so a family without handlers
// here is reached by no build: its definitions were dropped or renamed and it was left behind.
TEST(HandlerFamiliesTest, EveryFamilyHasHandlersInTheFullestBuild) {
  const std::array<uint32_t, kMnemonicIdLimit> models = HandlersPerMnemonic();
  for (uint32_t id = 0; id < kMnemonicIdLimit; ++id) {
    if (!kWrittenFamilies[id]) continue;
    EXPECT_GT(models[id], 0u) << m68k_mnemonic_text(id) << " has a family but no handler";
  }
}
#endif

TEST(HandlerFamiliesTest, HandlersPerGroupOfFamilies) {
  const std::array<uint32_t, kMnemonicIdLimit> models = HandlersPerMnemonic();
  std::array<int, kMnemonicIdLimit> groups_of{};
  for (const FamilyGroup& group : kHandlersPerFamilyGroup) {
    uint32_t handlers = 0;
    for (uint8_t id : group.mnemonics) {
      handlers += models[id];
      ++groups_of[id];
    }
    EXPECT_EQ(handlers, group.handlers.here()) << group.name;
  }
  for (uint32_t id = 0; id < kMnemonicIdLimit; ++id) {
    if (models[id] == 0) continue;
    EXPECT_EQ(groups_of[id], 1) << m68k_mnemonic_text(id) << " is not in exactly one group";
  }
}

TEST(HandlerFamiliesTest, HandlersOfSingleMnemonics) {
  const std::array<uint32_t, kMnemonicIdLimit> models = HandlersPerMnemonic();
  for (const MnemonicHandlers& expected : kHandlersPerMnemonic)
    EXPECT_EQ(models[expected.mnemonic], expected.handlers.here()) << m68k_mnemonic_text(expected.mnemonic);
}

}  // namespace
