// Builds the 65536-entry handler table from the decoded definitions and the handler list.
#include <cstdio>

#include "cpu/decoder.h"
#include "cpu/handler_table.h"
#include "cpu/handlers/handler_list.h"
#include "cpu/m68k.h"
#include "cpu/register_lists.h"
#include "base/internal_check.h"

// Gives every 16-bit opcode a directly indexed handler. The build first fills the register-list
// tables, then prepares the opcode records, and only then installs handlers, because installation
// reads those records. Installation defaults every slot to illegal, places list entries, copies
// them to sharing opcodes and applies the specific-only entries last.
m68k_handler m68k_handler_table[65536];

int32_t m68k_movem_lowest_bit[256];
int32_t m68k_movem_lowest_bit_mirror[256];
int32_t m68k_movem_rest[256];
int32_t fpu_list_top_bit[256];
int32_t fpu_list_top_bit_mirror[256];
int32_t fpu_list_rest[256];

void m68k_fill_register_list_tables() {
  // For v = 0x28 (bits 3 and 5) the lowest bit is 3, its mirror 4 and the rest 0x20; the top bit
  // is 5, its mirror 2 and the rest 0x08. An empty mask yields 8 and -1, with mirrors -1 and 8.
  for (int v = 0; v < 256; ++v) {
    int lowest = 8;
    int highest = -1;
    for (int bit = 0; bit < 8; ++bit) {
      if (!(v & (1 << bit))) continue;
      if (lowest == 8) lowest = bit;
      highest = bit;
    }
    m68k_movem_lowest_bit[v] = lowest;
    m68k_movem_lowest_bit_mirror[v] = 7 - lowest;
    m68k_movem_rest[v] = lowest == 8 ? 0 : v & ~(1 << lowest);
    fpu_list_top_bit[v] = highest;
    fpu_list_top_bit_mirror[v] = 7 - highest;
    // An empty mask is handled apart because shifting by -1 is undefined.
    fpu_list_rest[v] = highest < 0 ? 0 : v & ~(1 << highest);
  }
}

namespace {

bool is_model(uint32_t opcode) {
  const m68k_opcode_info& info = m68k_opcode_table[opcode];
  return info.mnemonic_id != 0 && info.share_with == -1;
}

[[noreturn]] void table_check_failed(const char* format, uint32_t first, uint32_t second) {
  char message[160];
  std::snprintf(message, sizeof message, format, first, second);
  InternalCheckFailed(message);
}

}  // namespace

void m68k_install_handlers(const m68k_handler_entry* list) {
  // This default also marks a slot as unfilled for the checks below.
  for (uint32_t opcode = 0; opcode < 65536; ++opcode) m68k_handler_table[opcode] = m68k_illegal_opcode;
  // A null handler_fn ends the list; of duplicate entries, the later wins.
  for (const m68k_handler_entry* entry = list; entry->handler_fn; ++entry) {
    if (entry->specific_only) continue;
    if (!is_model(entry->base_opcode))
      table_check_failed("Kelb: Bug! the handler list names %04x, which is not a model opcode.\n",
                         entry->base_opcode, 0);
    m68k_handler_table[entry->base_opcode] = entry->handler_fn;
  }
  // One ascending pass resolves sharing when share_with names a model opcode, whose slot is
  // already filled.
  for (uint32_t opcode = 0; opcode < 65536; ++opcode) {
    const m68k_opcode_info& info = m68k_opcode_table[opcode];
    if (info.mnemonic_id == 0 || info.share_with == -1) continue;
    const m68k_handler handler = m68k_handler_table[info.share_with];
    if (handler == m68k_illegal_opcode)
      table_check_failed("Kelb: Bug! opcode %04x shares the handler of %04x, which has none.\n", opcode,
                         static_cast<uint32_t>(info.share_with));
    m68k_handler_table[opcode] = handler;
  }
  for (uint32_t opcode = 0; opcode < 65536; ++opcode) {
    if (is_model(opcode) && m68k_handler_table[opcode] == m68k_illegal_opcode)
      table_check_failed("Kelb: Bug! model opcode %04x has no handler.\n", opcode, 0);
  }
  // Installed after the sharing pass, these replace single slots without spreading to sharing
  // opcodes.
  for (const m68k_handler_entry* entry = list; entry->handler_fn; ++entry)
    if (entry->specific_only) m68k_handler_table[entry->base_opcode] = entry->handler_fn;
}

void m68k_build_handler_table() {
  m68k_fill_register_list_tables();
  std::fputs("Kelb: Building CPU table...\n", stderr);
  m68k_decode_definitions();
  m68k_share_handlers();
  m68k_install_handlers(m68k_handler_list);
}
