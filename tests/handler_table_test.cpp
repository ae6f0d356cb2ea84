// The handler-table build: which slots hold which handler, and the internal checks that end the
// program when the handler list and the decoded definitions do not fit together.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/decoder.h"
#include "cpu/handler_table.h"
#include "cpu/handlers/handler_list.h"
#include "cpu/m68k.h"
#include "cpu_bench.h"

namespace {

// Copies the handler list without the entries of one base opcode. The loop stops at the null
// handler that ends the list, so a new terminator is added. A base that no entry has, such as
// 0xFFFFFFFF, gives a full copy.
std::vector<m68k_handler_entry> ListWithout(uint32_t base_opcode) {
  std::vector<m68k_handler_entry> list;
  for (const m68k_handler_entry* entry = m68k_handler_list; entry->handler_fn; ++entry)
    if (entry->base_opcode != base_opcode) list.push_back(*entry);
  list.push_back({nullptr, 0, 0});
  return list;
}

TEST(HandlerTableTest, EveryDescribedOpcodeHasItsModelsHandler) {
  CpuBench bench;  // builds the table
  for (uint32_t opcode = 0; opcode < 65536; ++opcode) {
    const m68k_opcode_info& info = m68k_opcode_table[opcode];
    if (info.mnemonic_id == 0) {
      ASSERT_EQ(m68k_handler_table[opcode], m68k_illegal_opcode) << std::hex << opcode;
      continue;
    }
    ASSERT_NE(m68k_handler_table[opcode], m68k_illegal_opcode) << std::hex << opcode;
    if (info.share_with != -1) {
      ASSERT_EQ(m68k_handler_table[opcode], m68k_handler_table[info.share_with]) << std::hex << opcode;
    }
  }
  EXPECT_EQ(m68k_handler_table[0x4AFC], m68k_illegal_opcode);
  // The low byte of a 68000-family branch chooses its form: 00 takes a word displacement, FF a
  // long one on the 68020, and 01 to FE are the displacement itself. The three forms need separate
  // handlers, while 6001 and 60FE share one.
  EXPECT_NE(m68k_handler_table[0x6000], m68k_handler_table[0x6001]);
  EXPECT_NE(m68k_handler_table[0x6001], m68k_handler_table[0x60FF]);
  EXPECT_EQ(m68k_handler_table[0x6001], m68k_handler_table[0x60FE]);
}

TEST(HandlerTableDeathTest, ListAndDefinitionsMustFit) {
  CpuBench bench;
  const std::vector<m68k_handler_entry> no_moveq = ListWithout(0x7000);
  // The install runs in a child process, so the exit does not end the test program and the table
  // here stays as the bench built it.
  EXPECT_EXIT(m68k_install_handlers(no_moveq.data()), testing::ExitedWithCode(1),
              "Kelb: Bug! opcode 7001 shares the handler of 7000, which has none.\n");
  const std::vector<m68k_handler_entry> no_nop = ListWithout(0x4E71);
  EXPECT_EXIT(m68k_install_handlers(no_nop.data()), testing::ExitedWithCode(1),
              "Kelb: Bug! model opcode 4e71 has no handler.\n");
  std::vector<m68k_handler_entry> extra = ListWithout(0xFFFFFFFF);
  // The extra entry goes to the front, because one placed after the terminator would not be read.
  extra.insert(extra.begin(), {m68k_illegal_opcode, 0, 0x7002});
  EXPECT_EXIT(m68k_install_handlers(extra.data()), testing::ExitedWithCode(1),
              "Kelb: Bug! the handler list names 7002, which is not a model opcode.\n");
}

}  // namespace
