// Keys and mouse presses from the console's input records.
#include "platform/windows/keyboard.h"

#include "platform/windows/console_keys.h"

namespace platform::windows {
namespace {

// How long a key status waits for input, so that a loop of them does not spin.
constexpr DWORD status_wait_ms = 1;

constexpr std::array<DWORD, 2> button_bits = {FROM_LEFT_1ST_BUTTON_PRESSED,
                                              RIGHTMOST_BUTTON_PRESSED};

}  // namespace

Keyboard::Keyboard(ScopedHandle console_input)
    : console_(std::move(console_input)), looked_for_console_(true) {
  DWORD mode = 0;
  gone_ = !console_.is_open() || ::GetConsoleMode(console_.get(), &mode) == 0;
}

bool Keyboard::console_ready() {
  if (!looked_for_console_) {
    looked_for_console_ = true;
    // The console's own input, whatever standard input is redirected to.
    console_ = ScopedHandle(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    DWORD mode = 0;
    gone_ = !console_.is_open() || ::GetConsoleMode(console_.get(), &mode) == 0;
  }
  return !gone_;
}

void Keyboard::file_mouse_state(DWORD buttons) {
  for (std::size_t button = 0; button < button_bits.size(); ++button) {
    const DWORD bit = button_bits[button];
    const bool pressed_now = (buttons & bit) != 0 && (buttons_down_ & bit) == 0;
    if (pressed_now && presses_[button] < 0xFFFF) {
      ++presses_[button];
    }
  }
  buttons_down_ = buttons;
}

void Keyboard::take_record() {
  INPUT_RECORD record{};
  DWORD count = 0;
  if (::ReadConsoleInputW(console_.get(), &record, 1, &count) == 0) {
    gone_ = true;  // the console is gone: no key can ever come
    return;
  }
  if (count == 0) {
    return;
  }
  if (record.EventType == KEY_EVENT) {
    if (const std::optional<BiosKey> key = bios_key_for(record.Event.KeyEvent)) {
      // A key held down comes as one record with a repeat count.
      const WORD repeats = record.Event.KeyEvent.wRepeatCount;
      for (WORD i = 0; i < (repeats == 0 ? 1 : repeats); ++i) {
        keys_.push_back(*key);
      }
    }
  } else if (record.EventType == MOUSE_EVENT) {
    file_mouse_state(record.Event.MouseEvent.dwButtonState);
  }
}

void Keyboard::take_waiting_records(DWORD timeout_ms, const ConsoleInputSection& section) {
  DWORD wait_ms = timeout_ms;
  while (keys_.empty() && !gone_) {
    DWORD waiting = 0;
    if (!section.wait_for_input(wait_ms) ||
        ::GetNumberOfConsoleInputEvents(console_.get(), &waiting) == 0 || waiting == 0) {
      return;
    }
    take_record();
    wait_ms = 0;
  }
}

std::optional<BiosKey> Keyboard::read_key() {
  if (keys_.empty() && console_ready()) {
    const ConsoleInputSection section(console_.get(), ConsoleInputSection::Purpose::key_wait);
    while (keys_.empty() && !gone_) {
      if (!section.wait_for_input(INFINITE)) {
        break;
      }
      DWORD waiting = 0;
      if (::GetNumberOfConsoleInputEvents(console_.get(), &waiting) == 0) {
        gone_ = true;
      } else if (waiting > 0) {
        take_record();
      }
    }
    if (section.ended()) {
      gone_ = true;
      return std::nullopt;  // a control event ended the wait: the key, if one came, stays unread
    }
  }
  if (keys_.empty()) {
    return std::nullopt;
  }
  const BiosKey key = keys_.front();
  keys_.pop_front();
  return key;
}

KeyStatus Keyboard::key_status() {
  if (keys_.empty() && console_ready()) {
    const ConsoleInputSection section(console_.get(), ConsoleInputSection::Purpose::poll);
    take_waiting_records(status_wait_ms, section);
  }
  if (!keys_.empty()) {
    return KeyStatus::waiting;
  }
  return gone_ ? KeyStatus::never : KeyStatus::none;
}

std::uint16_t Keyboard::mouse_presses(std::uint16_t button) {
  if (button >= presses_.size()) {
    return 0;
  }
  if (console_ready()) {
    if (!mouse_reporting_) {
      mouse_reporting_.emplace(console_.get(), ConsoleInputSection::Purpose::poll, true);
    }
    const ConsoleInputSection section(console_.get(), ConsoleInputSection::Purpose::poll);
    take_waiting_records(0, section);
  }
  const std::uint16_t count = presses_[button];
  presses_[button] = 0;
  return count;
}

void Keyboard::end_mouse_reporting() { mouse_reporting_.reset(); }

}  // namespace platform::windows
