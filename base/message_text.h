// The user's own text inside a message.
#pragma once

#include <string>
#include <string_view>

// A piece of the user's text, quoted: at most 40 characters (then "..."), or as many as asked
// for, with every control character shown as '?', so that no input can upset the terminal.
inline std::string Quoted(std::string_view text, size_t most_shown = 40) {
  std::string shown = "\"";
  for (char c : text.substr(0, most_shown)) shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  if (text.size() > most_shown) shown += "...";
  return shown + "\"";
}
