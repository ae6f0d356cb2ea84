// The settings of the emulator: one record, filled from the configuration file at start (the
// shell reads and writes the file) and read directly by the devices, the floppy drives and the
// host layer.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>

struct Configuration {
  uint16_t SkipMemoryTest;
  uint16_t InsertDisk1, InsertDisk2, InsertDisk3, InsertDisk4;  // PC scan codes of function keys
  uint16_t Debugger, ShutDown, InterruptKey, ResetKey;
  uint16_t CommandKey, OptionKey;  // modifier choices 0 to 5
  uint16_t FrameRate;
  std::string DrivePath1, DrivePath2, DrivePath3, DrivePath4;
  std::string ROMPath1, ROMPath2, ROMPath3;
  uint8_t CurrentROMPath;
  uint8_t RAMSize;  // MB of guest RAM: 1, 2 or 4

  bool operator==(const Configuration&) const = default;
};

extern Configuration Config;

// The numbered paths in the order of their numbers: entry 0 is path 1.
using PathField = std::string Configuration::*;
inline constexpr PathField kDrivePathFields[] = {&Configuration::DrivePath1, &Configuration::DrivePath2,
                                                 &Configuration::DrivePath3, &Configuration::DrivePath4};
inline constexpr PathField kRomPathFields[] = {&Configuration::ROMPath1, &Configuration::ROMPath2,
                                               &Configuration::ROMPath3};
inline constexpr int kDrivePathCount = static_cast<int>(std::size(kDrivePathFields));
inline constexpr int kRomPathCount = static_cast<int>(std::size(kRomPathFields));

// The path setting of drive 1 to 4, or null for any other drive number.
std::string* DrivePathOf(int drive);

// The ROM path that the current path's number chooses (the first for a number outside 1 to 3),
// as a field and as its setting.
PathField CurrentRomPathField();
const std::string& CurrentRomPath();
