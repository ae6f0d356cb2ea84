// The configuration file: read at start into the settings record, written back at every end
// that writes it.
#pragma once

#include <string>

#include "base/configuration.h"

// The configuration file's name, "Kelb.cfg" unless the command line names another.
extern std::string ConfigFileName;

// Stores the defaults and reads the file; a configuration error ends the program (status 0).
void ReadConfig(const std::string& file_name);
// Rewrites the whole file from the current settings; silently writes nothing on failure.
void WriteConfig(const std::string& file_name);
