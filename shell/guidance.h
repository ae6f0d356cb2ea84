// What the program tells a user who is finding the way: where it looked for the ROM image, and
// which keys of the window reach the monitor and end the program.
#pragma once

#include <string>

// The line after the ROM loader's not-found message, for the path it tried.
std::string RomNotFoundLine(const std::string& path);
// Once the window is open: the line naming the monitor key and the shut-down key.
void SayWindowKeys();
