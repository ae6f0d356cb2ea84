/*
 * Reads an assembled guest program and its symbol listing from the fixture folder on the first
 * request for a name, then hands out a reference to the cached copy on later ones. Entries are
 * never removed, so a returned reference stays valid until the process ends.
 */
#include "guest_program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace {

std::string FixturePath(const std::string& name, const char* extension) {
  return std::string(KELB_FIXTURE_DIR) + "/" + name + extension;
}

}  // namespace

const GuestProgram& GuestProgram::Get(const std::string& name) {
  static std::map<std::string, std::unique_ptr<GuestProgram>> cache;
  auto& slot = cache[name];
  if (slot) return *slot;
  slot = std::make_unique<GuestProgram>();
  std::ifstream binary(FixturePath(name, ".bin"), std::ios::binary);
  EXPECT_TRUE(binary) << "missing guest fixture " << name;
  slot->bytes.assign(std::istreambuf_iterator<char>(binary), std::istreambuf_iterator<char>());
  std::ifstream symbols(FixturePath(name, ".sym"));
  std::string line;
  while (std::getline(symbols, line)) {
    std::istringstream fields(line);
    std::string value, type, label;
    // A line with fewer than three fields is skipped. The value is read as hexadecimal, so
    // "00001000 T start" stores 0x1000 under start.
    if (!(fields >> value >> type >> label)) continue;
    slot->symbols[label] = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
  }
  // Asking count first keeps a program without _origin from gaining a zero entry of that name.
  slot->origin = slot->symbols.count("_origin") ? slot->symbols["_origin"] : 0x1000;
  return *slot;
}

uint32_t GuestProgram::Address(const std::string& label) const {
  auto it = symbols.find(label);
  EXPECT_NE(it, symbols.end()) << "no label " << label << " in the guest program";
  return it == symbols.end() ? 0 : it->second;
}
