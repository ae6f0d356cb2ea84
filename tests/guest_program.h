// A guest program assembled by the build: its bytes, linked at a fixed origin, and its symbols.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct GuestProgram {
  uint32_t origin = 0;
  std::vector<uint8_t> bytes;
  std::map<std::string, uint32_t> symbols;

  // Loads guest/<name>.bin and guest/<name>.sym from the build's fixture folder; a missing
  // fixture fails the calling test.
  static const GuestProgram& Get(const std::string& name);

  // The address of a label; a missing label fails the calling test.
  uint32_t Address(const std::string& label) const;
};
