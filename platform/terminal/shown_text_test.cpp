// Console text made safe for a terminal, byte by byte.
#include "platform/terminal/shown_text.h"

#include <gtest/gtest.h>

namespace platform::terminal {
namespace {

TEST(ShownOnTerminal, ControlBytesBecomeQuestionMarksAndLettersStay) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"HELLO.EXE\r\n", "HELLO.EXE\r\n"},  // the line end stays
      {"A\r\nB\r\n", "A??B\r\n"},          // only the last CR LF is the line end
      {"A\r", "A?"},
      {"\x05\x1b(0\x1b]0;T\x07",
       "?"
       "?(0?]0;T?"},
      {"\x7f", "?"},
      {"\x80\x85\x9b\x9f", "????"},  // 8-bit C1 controls
      {"\xc2\x9b"
       "2J",
       "\xc2?2J"},                               // CSI in UTF-8: the control byte goes
      {"\xc2\x80\xc2\xa0", "\xc2?\xc2\xa0"},     // U+0080 is a control, U+00A0 a letter
      {"\xc3\x9c\xc4\x80", "\xc3\x9c\xc4\x80"},  // U+00DC, U+0100: 9Ch and 80h in letters
      {"\xe2\x80\x9c\xf0\x9f\x98\x80", "\xe2\x80\x9c\xf0\x9f\x98\x80"},  // 3 and 4 bytes
      {"\xe2\x80\xbf\xf0\x90\x80\xbf", "\xe2\x80\xbf\xf0\x90\x80\xbf"},  // BFh ends them
      {"\xe0\x9b\xa0", "\xe0?\xa0"},    // no letter: E0 wants A0h-BFh next
      {"\xed\xa0\x80", "\xed\xa0?"},    // no letter: a surrogate
      {"\xf4\x90\x80\x80", "\xf4???"},  // past U+10FFFF
      {"\xe2\x80", "\xe2?"},            // a letter cut short
      {"\xc3\x9c", "\xc3\x9c"},
      {"\xa0\xd9\xff", "\xa0\xd9\xff"},  // Latin-1 letters and bytes beyond
      {std::string("A\0B", 3), "A?B"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_on_terminal(c.text, CharacterSet::utf8), c.shown) << c.text;
  }
}

TEST(ShownOnTerminal, WhereTheSetIsNotUtf8EveryByteFrom80hTo9FhIsAControl) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"A\xc3\x9b"
       "2J.EXE\r\n",
       "A\xc3?2J.EXE\r\n"},  // 9Bh is CSI on a Latin-1 terminal
      {"\xc3\x9c\xc4\x80\xe2\x80\x9c", "\xc3?\xc4?\xe2??"},
      {"\xc2\xa0\xe9\xff\x1b", "\xc2\xa0\xe9\xff?"},  // Latin-1 letters stay
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_on_terminal(c.text, CharacterSet::other), c.shown) << c.text;
  }
}

TEST(ShownOnTerminal, EveryByteIsJudgedAlone) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string text(1, static_cast<char>(byte));
    const bool control = byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F);
    for (const CharacterSet set : {CharacterSet::utf8, CharacterSet::other}) {
      EXPECT_EQ(shown_on_terminal(text, set), control ? "?" : text) << byte;
    }
  }
}

}  // namespace
}  // namespace platform::terminal
