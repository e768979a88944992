// Console key records to BIOS keys.
#include "platform/windows/console_keys.h"

#include <gtest/gtest.h>

namespace platform::windows {
namespace {

// Builds the record by hand, so a case can pair a virtual key with any scan code and character,
// even a pair that consoles disagree on. The defaults stand for a press with no modifier held.
KEY_EVENT_RECORD key_record(WORD virtual_key, WORD scan_code, wchar_t character, DWORD state = 0,
                            BOOL down = TRUE) {
  KEY_EVENT_RECORD record{};
  record.bKeyDown = down;
  // bios_key_for never reads the repeat count, so no result here depends on it.
  record.wRepeatCount = 1;
  record.wVirtualKeyCode = virtual_key;
  record.wVirtualScanCode = scan_code;
  record.uChar.UnicodeChar = character;
  record.dwControlKeyState = state;
  return record;
}

// F12 carries scan code 0x58 yet must give 0x86, and Esc with scan code and character both 0 must
// still give 0x1B, 0x01: the virtual key table wins over the record. Alt+X drops its 'x' for 0,
// while right Alt with left Ctrl keeps '@'.
TEST(ConsoleKeys, GiveTheBiosKeyOfEachKindOfRecord) {
  const struct {
    const char* what;
    KEY_EVENT_RECORD record;
    // Empty when the record must give no key, which differs from a key whose character is 0.
    std::optional<BiosKey> key;
  } cases[] = {
      {"y", key_record('Y', 0x15, L'y'), BiosKey{'y', 0x15}},
      {"Shift+Y", key_record('Y', 0x15, L'Y', SHIFT_PRESSED), BiosKey{'Y', 0x15}},
      {"y released", key_record('Y', 0x15, L'y', 0, FALSE), std::nullopt},
      {"Shift alone", key_record(VK_SHIFT, 0x2A, 0, SHIFT_PRESSED), std::nullopt},
      {"Ctrl alone", key_record(VK_CONTROL, 0x1D, 0, LEFT_CTRL_PRESSED), std::nullopt},
      {"Alt alone", key_record(VK_MENU, 0x38, 0, LEFT_ALT_PRESSED), std::nullopt},
      {"Caps Lock", key_record(VK_CAPITAL, 0x3A, 0), std::nullopt},
      {"Esc as Windows gives it", key_record(VK_ESCAPE, 0x01, 0x1B), BiosKey{0x1B, 0x01}},
      {"Esc as Wine gives it", key_record(VK_ESCAPE, 0, 0), BiosKey{0x1B, 0x01}},
      {"Enter", key_record(VK_RETURN, 0x1C, L'\r'), BiosKey{0x0D, 0x1C}},
      {"Tab", key_record(VK_TAB, 0x0F, L'\t'), BiosKey{0x09, 0x0F}},
      {"Backspace", key_record(VK_BACK, 0x0E, 0x08), BiosKey{0x08, 0x0E}},
      {"Up", key_record(VK_UP, 0x48, 0, ENHANCED_KEY), BiosKey{0, 0x48}},
      {"Page Down", key_record(VK_NEXT, 0x51, 0, ENHANCED_KEY), BiosKey{0, 0x51}},
      {"Delete", key_record(VK_DELETE, 0x53, 0, ENHANCED_KEY), BiosKey{0, 0x53}},
      {"F1", key_record(VK_F1, 0x3B, 0), BiosKey{0, 0x3B}},
      {"F10", key_record(VK_F10, 0x44, 0), BiosKey{0, 0x44}},
      {"F12", key_record(VK_F12, 0x58, 0), BiosKey{0, 0x86}},
      {"Ctrl+C", key_record('C', 0x2E, 0x03, LEFT_CTRL_PRESSED), BiosKey{0x03, 0x2E}},
      {"Alt+X", key_record('X', 0x2D, L'x', LEFT_ALT_PRESSED), BiosKey{0, 0x2D}},
      {"AltGr+Q giving @", key_record('Q', 0x10, L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED),
       BiosKey{'@', 0x10}},
      {"a letter outside ASCII", key_record(0xDE, 0x28, L'\u00e9'), std::nullopt},
      {"a key without a character", key_record(VK_PAUSE, 0x45, 0), std::nullopt},
  };
  for (const auto& c : cases) {
    // A mismatch does not stop the loop, and `what` tells which case failed.
    EXPECT_EQ(bios_key_for(c.record), c.key) << c.what;
  }
}

}  // namespace
}  // namespace platform::windows
