// Keys and mouse presses from the console's input records.
#include "platform/windows/keyboard.h"

#include "platform/windows/console_keys.h"

namespace platform::windows {
namespace {

// How long a key status waits for input, so that a loop of them does not spin.
constexpr DWORD status_wait_ms = 1;

// The position in this array is the button number that mouse_presses takes: 0 for left, 1 for
// right.
constexpr std::array<DWORD, 2> button_bits = {FROM_LEFT_1ST_BUTTON_PRESSED,
                                              RIGHTMOST_BUTTON_PRESSED};

}  // namespace

// Setting looked_for_console_ here keeps console_ready from replacing the given handle with
// CONIN$.
Keyboard::Keyboard(ScopedHandle console_input)
    : console_(std::move(console_input)), looked_for_console_(true) {
  DWORD mode = 0;
  // GetConsoleMode fails on a handle that is not a console's, such as a file or a pipe, so such
  // input ends the keys at once.
  if (!console_.is_open() || ::GetConsoleMode(console_.get(), &mode) == 0) {
    keys_.end();
  }
}

bool Keyboard::console_ready() {
  if (!looked_for_console_) {
    // Set before the open, so that a failed attempt is not repeated: the ended keys_ then answer
    // for every later call.
    looked_for_console_ = true;
    // The console's own input, whatever standard input is redirected to.
    console_ = ScopedHandle(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    DWORD mode = 0;
    if (!console_.is_open() || ::GetConsoleMode(console_.get(), &mode) == 0) {
      keys_.end();
    }
  }
  return !keys_.ended();
}

void Keyboard::file_mouse_state(DWORD buttons) {
  for (std::size_t button = 0; button < button_bits.size(); ++button) {
    const DWORD bit = button_bits[button];
    // Mouse records carry the state of the buttons, not clicks, so a press is a bit that is set
    // now and was clear in the record before. The states left, left, none, left and right, right
    // count two left presses and one right.
    const bool pressed_now = (buttons & bit) != 0 && (buttons_down_ & bit) == 0;
    if (pressed_now) {
      keys_.add_press(static_cast<std::uint16_t>(button));
    }
  }
  buttons_down_ = buttons;
}

void Keyboard::take_record() {
  INPUT_RECORD record{};
  DWORD count = 0;
  if (::ReadConsoleInputW(console_.get(), &record, 1, &count) == 0) {
    keys_.end();  // the console is gone: no key can ever come
    return;
  }
  if (count == 0) {
    return;
  }
  if (record.EventType == KEY_EVENT) {
    if (const std::optional<BiosKey> key = bios_key_for(record.Event.KeyEvent)) {
      // A key held down comes as one record with a repeat count.
      const WORD repeats = record.Event.KeyEvent.wRepeatCount;
      // A repeat count of 0 still files the key once.
      for (WORD i = 0; i < (repeats == 0 ? 1 : repeats); ++i) {
        keys_.add_key(*key);
      }
    }
  } else if (record.EventType == MOUSE_EVENT) {
    file_mouse_state(record.Event.MouseEvent.dwButtonState);
  }
}

void Keyboard::take_waiting_records(DWORD timeout_ms, const ConsoleSession::Routine& routine) {
  DWORD wait_ms = timeout_ms;
  while (!keys_.has_key() && !keys_.ended()) {
    DWORD waiting = 0;
    // ReadConsoleInputW blocks on an empty queue, so take_record is called only once the count
    // shows a record waiting.
    if (!routine.wait_for_input(wait_ms) ||
        ::GetNumberOfConsoleInputEvents(console_.get(), &waiting) == 0 || waiting == 0) {
      return;
    }
    take_record();
    // Only the first record is worth waiting for; the rest are taken if already queued.
    wait_ms = 0;
  }
}

std::optional<BiosKey> Keyboard::read_key() {
  if (!keys_.has_key() && console_ready()) {
    const ConsoleSession::Routine routine(session_, console_.get(),
                                          ConsoleSession::Purpose::key_wait);
    // A record may file no key, as a mouse record does, so the wait goes on until a key is there
    // or the input has ended.
    while (!keys_.has_key() && !keys_.ended()) {
      if (!routine.wait_for_input(INFINITE)) {
        break;
      }
      DWORD waiting = 0;
      if (::GetNumberOfConsoleInputEvents(console_.get(), &waiting) == 0) {
        keys_.end();
      } else if (waiting > 0) {
        take_record();
      }
    }
    if (routine.ended()) {
      keys_.end();
      return std::nullopt;  // a control event ended the wait: the key, if one came, stays unread
    }
  }
  return keys_.take_key();
}

KeyStatus Keyboard::key_status() {
  // A key already buffered answers without touching the console.
  if (!keys_.has_key() && console_ready()) {
    const ConsoleSession::Routine routine(session_, console_.get(), ConsoleSession::Purpose::poll);
    take_waiting_records(status_wait_ms, routine);
  }
  return keys_.status();
}

std::uint16_t Keyboard::mouse_presses(std::uint16_t button) {
  if (button >= emulated::KeyBuffer::button_count) {
    return 0;
  }
  if (console_ready()) {
    session_.start_mouse_reporting(console_.get());
    const ConsoleSession::Routine routine(session_, console_.get(), ConsoleSession::Purpose::poll);
    // Taking stops at the first key, so presses queued behind an unread key are counted only after
    // read_key has taken it.
    take_waiting_records(0, routine);
  }
  return keys_.take_presses(button);
}

void Keyboard::end_mouse_reporting() { session_.end_mouse_reporting(); }

}  // namespace platform::windows
