// The command tail from Windows command lines.
#include "platform/windows/command_tail.h"

#include <gtest/gtest.h>

namespace platform::windows {
namespace {

// Compares whole tails, carriage return included, so that a lost blank or a program name left in
// shows up.
TEST(CommandTail, SplitsByTheWindowsRulesAndJoinsBySingleBlanks) {
  // Two backslashes before a quote become one and the quote still groups, giving `a\b c`; a single
  // one makes the quote a plain character.
  const struct {
    const wchar_t* command_line;
    const char* tail;
  } cases[] = {
      {L"mzprobe.exe prog", "prog\r"},
      {L"mzprobe \"My Games\\GAME.EXE\"", "My Games\\GAME.EXE\r"},
      {L"mzprobe   a    b  ", "a b\r"},
      {L"mzprobe \"  prog  \"", "  prog  \r"},
      {L"\"C:\\Program Files\\mzprobe.exe\" sub\\prog", "sub\\prog\r"},
      {L"mzprobe a\\\\\"b c\"", "a\\b c\r"},
      {L"mzprobe say\\\"so\\\"", "say\"so\"\r"},
      {L"mzprobe", "\r"},
      {L"", "\r"},
      {L"mzprobe \u00dcbung.exe",
       "\xc3\x9c"
       "bung.exe\r"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(command_tail_from(c.command_line), c.tail) << c.tail;
  }
}

}  // namespace
}  // namespace platform::windows
