// The user's text inside messages: what a terminal would obey is shown as '?', what it shows as
// it is stays, and a long text is cut between two characters, never inside one.
#include "base/message_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string InQuotes(const std::string& text) { return std::string("\"").append(text).append("\""); }

TEST(MessageTextTest, OnlyPrintableCharactersAreShownAsTheyAre) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;  // between the quotes
  };
  const std::vector<Case> cases = {
      {"PlainText", "disk 1.img", "disk 1.img"},
      {"EscapeAndBell", "\x1b]0;owned\x07", "?]0;owned?"},
      {"ClearTheScreen", "\x1b[2J\x1b[H", "?[2J?[H"},
      {"CarriageReturnAndLineFeed", "a\rb\nc", "a?b?c"},
      {"TabAndZero", std::string("a\tb\0c", 5), "a?b?c"},
      {"Delete", "a\x7f", "a?"},
      {"ALoneEightBitCsi", "\x9b" "2J", "?2J"},
      {"TheCsiAsUtf8", "\xc2\x9b" "2J", "??2J"},
      {"AByteOfLatin1", "caf\xe9", "caf?"},
      {"AccentedLetters", "Caf\xc3\xa9 \xc3\x9f", "Caf\xc3\xa9 \xc3\x9f"},
      {"NoBreakSpace", "\xc2\xa0", "\xc2\xa0"},
      {"EuroSign", "\xe2\x82\xac", "\xe2\x82\xac"},
      {"AFourByteCharacter", "\xf0\x9f\x92\xbe", "\xf0\x9f\x92\xbe"},
      {"ACharacterCutShort", "\xe2\x82", "??"},
      {"AnOverlongSlash", "\xc0\xaf", "??"},
      {"AnOverlongThreeByteForm", "\xe0\x80\xaf", "???"},
      {"ASurrogate", "\xed\xa0\x80", "???"},
      {"PastTheLastCharacter", "\xf4\x90\x80\x80", "????"},
      {"AStrayContinuationByte", "\x80" "a", "?a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Quoted(c.text), InQuotes(c.shown));
    EXPECT_EQ(QuotedPath(c.text), InQuotes(c.shown));
  }
}

// At most 40 bytes of the text, so that a message stays short whatever the text's characters.
TEST(MessageTextTest, ALongTextIsCutAfterFortyBytesBetweenTwoCharacters) {
  const std::string e_acute = "\xc3\xa9";
  std::string nineteen;
  for (int i = 0; i < 19; ++i) nineteen += e_acute;
  const std::string twenty = nineteen + e_acute;
  EXPECT_EQ(Quoted(twenty), InQuotes(twenty));
  EXPECT_EQ(Quoted(twenty + "x"), InQuotes(twenty + "..."));
  EXPECT_EQ(Quoted("x" + twenty), InQuotes("x" + nineteen + "..."));
  EXPECT_EQ(Quoted(std::string(40, 'x')), InQuotes(std::string(40, 'x')));
  EXPECT_EQ(Quoted(std::string(41, '\x1b')), InQuotes(std::string(40, '?') + "..."));
  EXPECT_EQ(Quoted("abcdef", 3), InQuotes("abc..."));
  std::string four_byte_characters;
  for (int i = 0; i < 30; ++i) four_byte_characters += "\xf0\x9f\x92\xbe";
  EXPECT_EQ(Quoted(four_byte_characters), InQuotes(four_byte_characters.substr(0, 40) + "..."));
  const std::string long_path(4096, 'p');
  EXPECT_EQ(QuotedPath(long_path), InQuotes(long_path));
}

}  // namespace
