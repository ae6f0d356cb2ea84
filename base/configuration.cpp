#include "base/configuration.h"

Configuration Config;

std::string* DrivePathOf(int drive) {
  if (drive < 1 || drive > kDrivePathCount) return nullptr;
  return &(Config.*kDrivePathFields[drive - 1]);
}

PathField CurrentRomPathField() {
  const int number = Config.CurrentROMPath;
  return kRomPathFields[number >= 1 && number <= kRomPathCount ? number - 1 : 0];
}

const std::string& CurrentRomPath() { return Config.*CurrentRomPathField(); }
