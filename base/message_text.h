// The user's own text inside a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace message_text {

// One form of UTF-8 character: the lead bytes that start it, its length, and the range that its
// second byte must lie in. The ranges leave out what a terminal might obey rather than show (the
// C1 controls U+0080 to U+009F, whose CSI 0x9B some take as ESC [) and what is no character at
// all (overlong forms, surrogates, values past U+10FFFF).
struct Utf8Form {
  uint8_t lead_low, lead_high;
  size_t length;
  uint8_t second_low, second_high;
};

constexpr Utf8Form kUtf8Forms[] = {
    {0xC2, 0xC2, 2, 0xA0, 0xBF}, {0xC3, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

// The bytes of the character that the text starts with when a terminal shows it as it is (a
// printable ASCII character or a UTF-8 one as above), else 0.
inline size_t PrintableCharacterBytes(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  if (text.empty()) return 0;
  if (byte(0) >= 0x20 && byte(0) < 0x7F) return 1;
  for (const Utf8Form& form : kUtf8Forms) {
    if (byte(0) < form.lead_low || byte(0) > form.lead_high) continue;
    if (text.size() < form.length || byte(1) < form.second_low || byte(1) > form.second_high) return 0;
    for (size_t i = 2; i < form.length; ++i)
      if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return form.length;
  }
  return 0;
}

}  // namespace message_text

// A piece of the user's text, quoted: at most its first 40 bytes (then "..."), or as many as
// asked for, cut between two characters, with every control character, and every byte that is no
// part of a printable UTF-8 character, shown as '?', so that no input can upset the terminal.
inline std::string Quoted(std::string_view text, size_t most_shown = 40) {
  std::string shown = "\"";
  size_t taken = 0;
  while (taken < text.size()) {
    const size_t bytes = message_text::PrintableCharacterBytes(text.substr(taken));
    const size_t next = taken + (bytes == 0 ? 1 : bytes);
    if (next > most_shown) break;
    if (bytes == 0) shown += '?';
    else shown += text.substr(taken, bytes);
    taken = next;
  }
  if (taken < text.size()) shown += "...";
  return shown + "\"";
}

// A file's name in a message: whole, and quoted as above.
inline std::string QuotedPath(std::string_view path) { return Quoted(path, SIZE_MAX); }
