#include "shell/config.h"

Configuration Config;
std::string ConfigFileName = "Kelb.cfg";

void ReadConfig(const std::string&) {
  Config.RAMSize = 1;
  Config.ROMPath1 = "Kelb.ROM";
  Config.CurrentROMPath = 1;
}
void WriteConfig(const std::string&) {}
