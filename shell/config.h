// The settings of the emulator: one record, read from the configuration file at start and
// written back at every end that writes it.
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
};

extern Configuration Config;

// The configuration file's name, "Kelb.cfg" unless the command line names another.
extern std::string ConfigFileName;

// Stores the defaults and reads the file; a configuration error ends the program (status 0).
void ReadConfig(const std::string& file_name);
// Rewrites the whole file from the current settings; silently writes nothing on failure.
void WriteConfig(const std::string& file_name);

// The path setting of drive 1 to 4, or null for any other drive number.
std::string* DrivePathOf(int drive);
