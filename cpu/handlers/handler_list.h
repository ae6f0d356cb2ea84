// The handler list that the generated handler files supply to the handler-table build.
#pragma once

#include <cstdint>

#include "cpu/m68k.h"

struct m68k_handler_entry {
  m68k_handler handler_fn;  // null ends the list
  uint32_t specific_only;   // non-zero: installed for its base opcode alone, after the sharing
  uint16_t base_opcode;
};

extern const m68k_handler_entry m68k_handler_list[];
extern const uint32_t m68k_handler_list_length;
