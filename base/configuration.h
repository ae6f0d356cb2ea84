// The settings of the emulator: one record, filled from the configuration file at start (the
// shell reads and writes the file) and read directly by the devices, the floppy drives and the
// host layer.
#pragma once

#include <cstdint>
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

// The path setting of drive 1 to 4, or null for any other drive number.
std::string* DrivePathOf(int drive);

// The ROM path that CurrentROMPath chooses (ROMPath1 for any value but 2 and 3), and its number.
const std::string& CurrentRomPath();
int CurrentRomPathNumber();
