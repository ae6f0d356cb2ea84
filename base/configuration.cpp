#include "base/configuration.h"

Configuration Config;

std::string* DrivePathOf(int drive) {
  switch (drive) {
    case 1: return &Config.DrivePath1;
    case 2: return &Config.DrivePath2;
    case 3: return &Config.DrivePath3;
    case 4: return &Config.DrivePath4;
    default: return nullptr;
  }
}

int CurrentRomPathNumber() {
  return Config.CurrentROMPath == 2 || Config.CurrentROMPath == 3 ? Config.CurrentROMPath : 1;
}

const std::string& CurrentRomPath() {
  switch (CurrentRomPathNumber()) {
    case 2: return Config.ROMPath2;
    case 3: return Config.ROMPath3;
    default: return Config.ROMPath1;
  }
}
