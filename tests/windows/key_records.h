// Console input records of key presses, as a test writes them into a console.
#pragma once

#include <windows.h>

// The record of one key going down (or, with `down` FALSE, up).
inline INPUT_RECORD key_record(WORD virtual_key, WORD scan_code, wchar_t character,
                               BOOL down = TRUE) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  record.Event.KeyEvent.wVirtualScanCode = scan_code;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  return record;
}
