// The monitor's dumps of guest memory into files ("Kelb.RAM", "Kelb.SCR").
#pragma once

#include <cstddef>
#include <cstdint>

// Makes the bytes the whole contents of the file under the name, by the rules of every writer of
// the user's files (a link's target, its write permission, a new file renamed over the old one),
// and says on standard error when it cannot. No file of the program's own (its configuration
// file, its parameter RAM, an image that its settings name) is ever a dump's.
void WriteDumpFile(const char* name, const uint8_t* data, size_t size);
