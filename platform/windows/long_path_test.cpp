// The \\?\ form of full paths too long for MAX_PATH.
#include "platform/windows/long_path.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace platform::windows {
namespace {

// Checks long_path_form() on both sides of the length limit, for drive and share paths: short ones
// come back unchanged, long ones get the prefix.
TEST(LongPathForm, PrefixesOnlyPathsTooLongForMaxPath) {
  // "C:\" and MAX_PATH - 4 letters make 259 characters, the longest left alone; one more letter
  // makes 260 and brings the prefix.
  const std::wstring longest_usual = L"C:\\" + std::wstring(MAX_PATH - 4, L'a');
  const struct {
    std::wstring full_path;
    std::wstring form;
  } cases[] = {
      {L"C:\\GAMES\\PROG.EXE", L"C:\\GAMES\\PROG.EXE"},
      {L"\\\\server\\share\\PROG.EXE", L"\\\\server\\share\\PROG.EXE"},
      {longest_usual, longest_usual},
      {longest_usual + L"b", L"\\\\?\\" + longest_usual + L"b"},
      {L"\\\\server\\share\\" + std::wstring(MAX_PATH, L'a'),
       L"\\\\?\\UNC\\server\\share\\" + std::wstring(MAX_PATH, L'a')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(long_path_form(c.full_path), c.form) << c.full_path.size();
  }
}

}  // namespace
}  // namespace platform::windows
