// The whole program with a ROM of our own (rom/machine_rom.s), started as a user starts it: the
// ROM checks the overlay, the VIA and its interrupts, the keyboard, the clock and parameter RAM,
// and the ticks during and after calibration, and ends on an ILLEGAL whose address names the
// check that failed, or fixture_passed. The program calibrates with real host ticks for about
// three seconds and then waits in STOP for about two more.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "process_runner.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The code label at or before the address, from the symbols as nm prints them.
std::string LabelAt(uint32_t address) {
  std::istringstream symbols(ReadFile(KELB_FIXTURE_DIR "/machine_rom.sym"));
  std::string best = "?";
  uint32_t best_address = 0;
  std::string value, type, name;
  while (symbols >> value >> type >> name) {
    if (type != "t" && type != "T") continue;
    const uint32_t at = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
    if (at <= address && at >= best_address) {
      best = name;
      best_address = at;
    }
  }
  return best;
}

TEST(MachineRomTest, TheDevicesAnswerAsAMacintoshPlus) {
  const std::string rom = ReadFile(KELB_FIXTURE_DIR "/machine_rom.bin");
  ASSERT_EQ(rom.size(), 0x20000u);
  TempDir dir;
  dir.Write("Kelb.ROM", rom);
  dir.Write("Kelb.cfg", ReadFile(KELB_SOURCE_DIR "/tests/golden/default.cfg"));
  const ProcessResult result = RunProcess(KELB_PROGRAM, {}, dir.path(), "", 180);
  ASSERT_FALSE(result.timed_out) << "stdout:\n" << result.out << "\nstderr:\n" << result.err;

  const std::string illegal = "Kelb: Illegal instruction: 4afc at ";
  const size_t at = result.err.find(illegal);
  ASSERT_NE(at, std::string::npos) << result.err;
  const uint32_t address = static_cast<uint32_t>(std::stoul(result.err.substr(at + illegal.size(), 8), nullptr, 16));
  EXPECT_EQ(LabelAt(address), "fixture_passed") << "stdout:\n" << result.out << "\nstderr:\n" << result.err;
  EXPECT_EQ(result.status, 1);  // an illegal instruction takes the fatal end

  // The write-protect register saved the parameter RAM: 0x10 to 0x1F first, 0x13 written.
  const std::string pram = dir.Read("Kelb.PRA");
  ASSERT_EQ(pram.size(), 20u);
  EXPECT_EQ(static_cast<uint8_t>(pram[0]), 0xA8);
  EXPECT_EQ(static_cast<uint8_t>(pram[3]), 0x5A);
}

}  // namespace
