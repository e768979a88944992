// A key or a mouse press, taken without waiting or waited for.
#include "doslib/doslib.h"
#include "platform/dos_services.h"

namespace {

constexpr std::uint16_t left_button = 0;
constexpr std::uint16_t right_button = 1;

}  // namespace

void key_or_mouse_poll(const std::uint16_t& use_mouse, std::uint16_t& char_code,
                       std::uint16_t& scan_code, std::uint16_t& left_presses,
                       std::uint16_t& right_presses) {
  platform::DosServices& dos = platform::services();
  platform::BiosKey key;
  if (dos.key_status() == platform::KeyStatus::waiting) {
    key = dos.read_key().value_or(platform::BiosKey{});
  }
  char_code = key.char_code;
  scan_code = key.scan_code;
  if (use_mouse == 0) {
    left_presses = 0;
    right_presses = 0;
    return;
  }
  left_presses = dos.mouse_presses(left_button);
  right_presses = dos.mouse_presses(right_button);
}

void key_or_mouse_wait(const std::uint16_t& use_mouse, std::uint16_t& char_code,
                       std::uint16_t& scan_code, std::uint16_t& left_presses,
                       std::uint16_t& right_presses) {
  platform::DosServices& dos = platform::services();
  for (;;) {
    const platform::KeyStatus status = dos.key_status();
    if (status == platform::KeyStatus::waiting) {
      const std::optional<platform::BiosKey> key = dos.read_key();
      if (!key) {
        return;
      }
      char_code = key->char_code;
      scan_code = key->scan_code;
      left_presses = 0;
      right_presses = 0;
      return;
    }
    if (status == platform::KeyStatus::never) {
      return;  // the mouse reports through the same terminal: nothing can come
    }
    if (use_mouse != 0) {
      const std::uint16_t left = dos.mouse_presses(left_button);
      const std::uint16_t right = dos.mouse_presses(right_button);
      if (left != 0 || right != 0) {
        left_presses = left;
        right_presses = right;
        char_code = 0;
        scan_code = 0;
        return;
      }
    }
  }
}
