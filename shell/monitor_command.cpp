/*
 * Turns one line of text into a command character and up to two hexadecimal numbers, keeping no
 * state between calls. One position moves forward through the line, and the command character
 * decides how many numbers are tried. The first malformed number ends the parse, with its message
 * left in the result.
 */
#include "shell/monitor_command.h"

#include "base/message_text.h"

namespace {

// The white-space class of the C library: blank, tab, line feed, vertical tab, form feed, CR.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

size_t SkipBlanks(std::string_view line, size_t pos) {
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  return pos;
}

// The number that starts at pos; false with the message when the word there is none.
bool ParseNumber(std::string_view line, size_t& pos, uint32_t& value, std::string& error) {
  size_t end = pos;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  const std::string_view word = line.substr(pos, end - pos);
  pos = end;
  uint64_t number = 0;
  for (char c : word) {
    const int digit = HexDigitValue(c);
    if (digit < 0) {
      error = "Kelb: " + Quoted(word) + " is not a hexadecimal number.\n";
      return false;
    }
    number = number * 16 + static_cast<uint64_t>(digit);
    // Tested after each digit, so the 64-bit number stays within 36 bits and cannot wrap; leading
    // zeros do no harm, 0000000010 giving 0x10.
    if (number > 0xFFFFFFFFu) {
      error = "Kelb: " + Quoted(word) + " does not fit in 32 bits.\n";
      return false;
    }
  }
  value = static_cast<uint32_t>(number);
  return true;
}

}  // namespace

size_t NumbersTakenBy(char command) {
  switch (command) {
    case 'g': return 1;
    case 'd':
    case 'm': return 2;
    default: return 0;
  }
}

MonitorLine ParseMonitorLine(std::string_view line) {
  MonitorLine parsed;
  size_t pos = SkipBlanks(line, 0);
  if (pos == line.size()) return parsed;
  parsed.command = line[pos++];
  const size_t taken = NumbersTakenBy(parsed.command);
  // No blank is needed after the command: "d100 8" gives 0x100 and 8. Trailing blanks add no
  // number.
  while (parsed.count < taken && (pos = SkipBlanks(line, pos)) < line.size()) {
    if (!ParseNumber(line, pos, parsed.numbers[parsed.count], parsed.error)) return parsed;
    ++parsed.count;
  }
  return parsed;
}
