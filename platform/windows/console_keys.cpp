// Virtual keys, scan codes and characters of console key records, turned
// into the character and scan code pairs that the BIOS keyboard gives.
#include "platform/windows/console_keys.h"

#include <array>

namespace platform::windows {
namespace {

struct VirtualKeyCode {
  WORD virtual_key;
  BiosKey key;
};

// Keys known by their virtual key alone.
constexpr std::array<VirtualKeyCode, 26> keys_by_virtual_key = {{
    {VK_ESCAPE, {0x1B, 0x01}}, {VK_RETURN, {0x0D, 0x1C}}, {VK_TAB, {0x09, 0x0F}},
    {VK_BACK, {0x08, 0x0E}},   {VK_F1, {0, 0x3B}},        {VK_F2, {0, 0x3C}},
    {VK_F3, {0, 0x3D}},        {VK_F4, {0, 0x3E}},        {VK_F5, {0, 0x3F}},
    {VK_F6, {0, 0x40}},        {VK_F7, {0, 0x41}},        {VK_F8, {0, 0x42}},
    {VK_F9, {0, 0x43}},        {VK_F10, {0, 0x44}},       {VK_F11, {0, 0x85}},
    {VK_F12, {0, 0x86}},       {VK_HOME, {0, 0x47}},      {VK_UP, {0, 0x48}},
    {VK_PRIOR, {0, 0x49}},     {VK_LEFT, {0, 0x4B}},      {VK_RIGHT, {0, 0x4D}},
    {VK_END, {0, 0x4F}},       {VK_DOWN, {0, 0x50}},      {VK_NEXT, {0, 0x51}},
    {VK_INSERT, {0, 0x52}},    {VK_DELETE, {0, 0x53}},
}};

constexpr std::array<WORD, 15> modifier_keys = {
    VK_SHIFT, VK_CONTROL, VK_MENU, VK_LSHIFT,  VK_RSHIFT,  VK_LCONTROL, VK_RCONTROL, VK_LMENU,
    VK_RMENU, VK_LWIN,    VK_RWIN, VK_CAPITAL, VK_NUMLOCK, VK_SCROLL,   VK_APPS,
};

constexpr DWORD alt_pressed = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD ctrl_pressed = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

}  // namespace

std::optional<BiosKey> bios_key_for(const KEY_EVENT_RECORD& record) {
  if (record.bKeyDown == 0) {
    return std::nullopt;
  }
  for (const WORD modifier : modifier_keys) {
    if (record.wVirtualKeyCode == modifier) {
      return std::nullopt;
    }
  }
  for (const VirtualKeyCode& known : keys_by_virtual_key) {
    if (record.wVirtualKeyCode == known.virtual_key) {
      return known.key;
    }
  }
  const wchar_t character = record.uChar.UnicodeChar;
  if (character == 0 || character > 0x7F) {
    return std::nullopt;
  }
  const auto scan_code = static_cast<std::uint8_t>(record.wVirtualScanCode);
  // Alt with a key is an extended key; Ctrl with Alt is AltGr, which only
  // chooses the character.
  const DWORD state = record.dwControlKeyState;
  if ((state & alt_pressed) != 0 && (state & ctrl_pressed) == 0) {
    return BiosKey{0, scan_code};
  }
  return BiosKey{static_cast<std::uint8_t>(character), scan_code};
}

}  // namespace platform::windows
