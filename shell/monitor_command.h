// One command line of the monitor: the command character and the hexadecimal numbers after it.
// Kept apart from the monitor so that the parsing can be tried on any text by itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The longest command line the monitor takes, line feed not counted.
constexpr size_t kMaxCommandLine = 65536;

struct MonitorLine {
  char command = '\0';        // the first character that is not blank; '\0' for a blank line
  uint32_t numbers[2] = {};   // the numbers given after it, in order
  size_t count = 0;           // how many were given
  std::string error;          // set for a malformed number: the command must then do nothing
};

// How many numbers the command takes: one for "g", two for "d" and "m", none for the others.
size_t NumbersTakenBy(char command);

// A number is a run of hexadecimal digits that ends at a blank or at the end of the line and
// fits in 32 bits; anything else where a number is expected is an error. Numbers the command
// does not take, and text after them, are not looked at.
MonitorLine ParseMonitorLine(std::string_view line);
