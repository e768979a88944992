// Keys and mouse presses from the controlling terminal.
#include "platform/posix/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>  // ctermid
#include <unistd.h>

#include <cerrno>

#include "platform/posix/terminal_guard.h"

namespace platform::posix {
namespace {

// How long a key status waits for input, so that a loop of them does not spin.
constexpr int status_wait_ms = 1;

}  // namespace

Keyboard::Keyboard(std::chrono::milliseconds escape_delay)
    : escape_delay_ms_(static_cast<int>(escape_delay.count())) {}

Keyboard::~Keyboard() {
  if (terminal_ >= 0) {
    if (mouse_reporting_) {
      switch_mouse_reporting_off();
    }
    ::close(terminal_);
  }
}

bool Keyboard::terminal_ready() {
  if (!looked_for_terminal_) {
    looked_for_terminal_ = true;
    char name[L_ctermid];
    // Given a buffer of its own, ctermid is reentrant.
    // cppcheck-suppress ctermidCalled
    const int fd = ::open(::ctermid(name), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && ::isatty(fd)) {
      terminal_ = fd;
    } else if (fd >= 0) {
      ::close(fd);
    }
    gone_ = terminal_ < 0;
  }
  return !gone_;
}

Keyboard::Input Keyboard::take_byte(int timeout_ms, const RawSection& section, std::uint8_t& byte) {
  for (;;) {
    pollfd ready{terminal_, POLLIN, 0};
    const int found = section.wait(ready, timeout_ms);
    if (section.ended()) {
      gone_ = true;
      return Input::gone;  // a signal to end the wait
    }
    if (found < 0 && errno == EINTR) {
      continue;  // a signal that was handled, such as a stop and a continue
    }
    if (found == 0) {
      return Input::none;
    }
    if (found > 0 && (ready.revents & POLLIN) != 0) {
      const ssize_t n = ::read(terminal_, &byte, 1);
      if (n == 1) {
        return Input::taken;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        continue;
      }
    }
    // The terminal hung up (its end, or a read error): no key can ever come,
    // and the SIGHUP that a hang-up sends must not end the run either.
    gone_ = true;
    ignore_hang_up_signal();
    return Input::gone;
  }
}

Keyboard::Input Keyboard::take_event(int timeout_ms, const RawSection& section,
                                     TerminalEvent& event) {
  int wait_ms = timeout_ms;
  for (;;) {
    if (!sequence_.empty()) {
      const std::size_t used = decode_terminal_input(sequence_, false, event);
      if (used > 0) {
        sequence_.erase(sequence_.begin(), sequence_.begin() + static_cast<std::ptrdiff_t>(used));
        return Input::taken;
      }
      wait_ms = escape_delay_ms_;
    }
    std::uint8_t byte = 0;
    const Input input = take_byte(wait_ms, section, byte);
    if (input == Input::taken) {
      sequence_.push_back(byte);
      continue;
    }
    if (sequence_.empty()) {
      return input;
    }
    // Nothing more came: what has come is all there is of it.
    const std::size_t used = decode_terminal_input(sequence_, true, event);
    sequence_.erase(sequence_.begin(), sequence_.begin() + static_cast<std::ptrdiff_t>(used));
    return Input::taken;
  }
}

void Keyboard::file_event(const TerminalEvent& event) {
  if (event.kind == TerminalEvent::Kind::key) {
    keys_.push_back(event.key);
  } else if (event.kind == TerminalEvent::Kind::mouse_press && presses_[event.button] < 0xFFFF) {
    ++presses_[event.button];
  }
}

void Keyboard::take_waiting_events(int timeout_ms, const RawSection& section) {
  int wait_ms = timeout_ms;
  while (keys_.empty() && !gone_) {
    TerminalEvent event;
    const Input input = take_event(wait_ms, section, event);
    if (input != Input::taken) {
      return;
    }
    file_event(event);
    wait_ms = 0;
  }
}

std::optional<BiosKey> Keyboard::read_key() {
  if (keys_.empty() && terminal_ready()) {
    const RawSection section(terminal_, RawSection::Purpose::key_wait);
    while (keys_.empty() && !gone_) {
      TerminalEvent event;
      if (take_event(-1, section, event) == Input::gone) {
        break;
      }
      file_event(event);
    }
    if (section.ended_at_last()) {
      return std::nullopt;  // a signal to end the wait: the key, if one came, stays unread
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
  if (keys_.empty() && terminal_ready()) {
    const RawSection section(terminal_, RawSection::Purpose::poll);
    take_waiting_events(status_wait_ms, section);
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
  if (terminal_ready()) {
    if (!mouse_reporting_) {
      switch_mouse_reporting_on(terminal_);
      mouse_reporting_ = true;
    }
    const RawSection section(terminal_, RawSection::Purpose::poll);
    take_waiting_events(0, section);
  }
  const std::uint16_t count = presses_[button];
  presses_[button] = 0;
  return count;
}

}  // namespace platform::posix
