// The user's text inside messages: what a terminal would obey is shown as '?', what it shows as
// it is stays, and a long text is cut at a character, never inside one.
#include "base/message_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
    EXPECT_EQ(Quoted(c.text), "\"" + c.shown + "\"");
    EXPECT_EQ(QuotedPath(c.text), "\"" + c.shown + "\"");
  }
}

TEST(MessageTextTest, ALongTextIsCutAfterItsFortiethCharacter) {
  const std::string e_acute = "\xc3\xa9";
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += e_acute;
  EXPECT_EQ(Quoted(forty), "\"" + forty + "\"");
  EXPECT_EQ(Quoted(forty + "x"), "\"" + forty + "...\"");
  EXPECT_EQ(Quoted(std::string(41, '\x1b')), "\"" + std::string(40, '?') + "...\"");
  EXPECT_EQ(Quoted("abcdef", 3), "\"abc...\"");
  const std::string long_path(4096, 'p');
  EXPECT_EQ(QuotedPath(long_path), "\"" + long_path + "\"");
}

}  // namespace
