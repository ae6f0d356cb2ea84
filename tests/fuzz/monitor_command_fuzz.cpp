// The monitor's command-line parsing on any line: a parsed line holds only what the command
// takes, a malformed number gives one short message line, and the numbers it gives, written
// back in hexadecimal, parse to the same line.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "shell/monitor_command.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const MonitorLine parsed = ParseMonitorLine(line);

  const size_t first = line.find_first_not_of(" \t\n\v\f\r");
  FUZZ_CHECK(parsed.command == (first == std::string_view::npos ? '\0' : line[first]));
  FUZZ_CHECK(parsed.count <= NumbersTakenBy(parsed.command));
  FUZZ_CHECK(parsed.count <= 2);
  if (!parsed.error.empty()) {
    FUZZ_CHECK(parsed.error.starts_with("Kelb: \""));
    FUZZ_CHECK(parsed.error.ends_with(".\n"));
    FUZZ_CHECK(parsed.error.find('\n') == parsed.error.size() - 1);
    FUZZ_CHECK(parsed.error.size() < 100);
    for (char c : parsed.error.substr(0, parsed.error.size() - 1)) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    return 0;
  }
  if (parsed.command == '\0' || IsBlank(parsed.command)) return 0;

  std::string again(1, parsed.command);
  for (size_t i = 0; i < parsed.count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, " %x", parsed.numbers[i]);
    again += number;
  }
  const MonitorLine reparsed = ParseMonitorLine(again);
  FUZZ_CHECK(reparsed.error.empty());
  FUZZ_CHECK(reparsed.command == parsed.command);
  FUZZ_CHECK(reparsed.count == parsed.count);
  for (size_t i = 0; i < parsed.count; ++i) FUZZ_CHECK(reparsed.numbers[i] == parsed.numbers[i]);
  return 0;
}
