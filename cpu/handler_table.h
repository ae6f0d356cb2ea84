// The handler-table build.
#pragma once

struct m68k_handler_entry;

// Fills m68k_handler_table from a handler list over the decoded records in m68k_opcode_table;
// ends the program (internal check) when the list and the records do not fit together.
void m68k_install_handlers(const m68k_handler_entry* list);
