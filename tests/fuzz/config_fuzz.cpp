// The configuration reader on any text, and the round trip: whatever the reader takes, the
// writer writes a file that reads back to the same settings without a word, and writes it
// again the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/config.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

ConfigReading ReadText(const char* text, size_t size, const Configuration& start) {
  // A stream over no bytes at all is refused, so an empty text is read from an empty file.
  std::FILE* file = size > 0 ? fmemopen(const_cast<char*>(text), size, "r") : std::tmpfile();
  FUZZ_CHECK(file != nullptr);
  ConfigReading reading = ReadConfigStream(file, start);
  std::fclose(file);
  return reading;
}

std::string WrittenText(const Configuration& settings) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* file = open_memstream(&buffer, &size);
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(WriteConfigStream(file, settings));
  std::fclose(file);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Configuration start{};
  StoreConfigDefaults(start);
  const ConfigReading first = ReadText(reinterpret_cast<const char*>(data), size, start);
  FUZZ_CHECK(first.notes.size() <= 20);
  FUZZ_CHECK(first.is_configuration || (first.notes.empty() && first.settings == start));
  if (!first.is_configuration || first.clash) return 0;

  const std::string written = WrittenText(first.settings);
  const ConfigReading second = ReadText(written.data(), written.size(), start);
  FUZZ_CHECK(second.is_configuration);
  FUZZ_CHECK(!second.clash);
  FUZZ_CHECK(second.notes.empty());
  FUZZ_CHECK(second.settings == first.settings);
  FUZZ_CHECK(WrittenText(second.settings) == written);
  return 0;
}
