// Keys and mouse presses from the controlling terminal.
#include "platform/posix/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>  // ctermid
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/terminal_guard.h"

namespace platform::posix {
namespace {

// How long a key status waits for input, so that a loop of them does not spin.
constexpr int status_wait_ms = 1;
// How long a terminal string or a paste may fall silent before it counts as
// ended, its end lost: long, since its bytes carry no key anyway.
constexpr int least_skip_silence_ms = 1000;

}  // namespace

Keyboard::Keyboard(std::chrono::milliseconds escape_delay)
    : escape_delay_ms_(static_cast<int>(escape_delay.count())),
      skip_silence_ms_(std::max(escape_delay_ms_, least_skip_silence_ms)) {}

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
    if (terminal_ < 0) {
      keys_.end();
    }
  }
  return !keys_.ended();
}

Keyboard::Input Keyboard::take_byte(int timeout_ms, const RawSection& section, std::uint8_t& byte) {
  if (!section.is_raw()) {
    // In line mode a key would be echoed and wait for Enter: what came then
    // is no key press, and none can be read as one.
    keys_.end();
    return Input::gone;
  }
  for (;;) {
    pollfd ready{terminal_, POLLIN, 0};
    const int found = section.wait(ready, timeout_ms);
    if (section.ended()) {
      keys_.end();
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
    keys_.end();
    ignore_hang_up_signal();
    return Input::gone;
  }
}

Keyboard::Input Keyboard::take_event(int timeout_ms, const RawSection& section,
                                     TerminalEvent& event) {
  event = {};
  for (;;) {
    std::uint8_t byte = 0;
    if (skipped_.active()) {
      const Input input = take_byte(skip_silence_ms_, section, byte);
      if (input == Input::gone) {
        return input;
      }
      if (input == Input::none) {
        skipped_.stop();  // silence: what was passed over has ended
      } else if (!skipped_.take(byte)) {
        sequence_.push_back(byte);
      }
      continue;
    }
    if (!sequence_.empty()) {
      const std::size_t used = decode_terminal_input(sequence_, false, event);
      if (used > 0) {
        take_decoded(used, event);
        return Input::taken;
      }
    }
    const Input input = take_byte(sequence_.empty() ? timeout_ms : escape_delay_ms_, section, byte);
    if (input == Input::taken) {
      if (sequence_.empty() && !cut_off_.empty()) {
        // A sequence that silence cut off, going on after all: the rest of it
        // is no key. After a lone ESC only the bytes that open a sequence count.
        if (cut_off_.size() > 1 || byte == '[' || byte == 'O') {
          sequence_ = cut_off_;
        }
        cut_off_.clear();
      }
      sequence_.push_back(byte);
      continue;
    }
    if (sequence_.empty()) {
      return input;
    }
    // Nothing more came: what has come is all there is of it.
    const std::size_t used = decode_terminal_input(sequence_, true, event);
    cut_off_ = sequence_;
    take_decoded(used, event);
    return Input::taken;
  }
}

void Keyboard::take_decoded(std::size_t used, TerminalEvent& event) {
  sequence_.erase(sequence_.begin(), sequence_.begin() + static_cast<std::ptrdiff_t>(used));
  if (event.kind == TerminalEvent::Kind::opens_skip) {
    skipped_.start(event.skip);
    event = {};
  }
}

void Keyboard::file_event(const TerminalEvent& event) {
  if (event.kind == TerminalEvent::Kind::key) {
    keys_.add_key(event.key);
  } else if (event.kind == TerminalEvent::Kind::mouse_press) {
    keys_.add_press(event.button);
  }
}

void Keyboard::take_waiting_events(int timeout_ms, const RawSection& section) {
  int wait_ms = timeout_ms;
  while (!keys_.has_key() && !keys_.ended()) {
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
  if (!keys_.has_key() && terminal_ready()) {
    const RawSection section(terminal_, RawSection::Purpose::key_wait);
    while (!keys_.has_key() && !keys_.ended()) {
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
  return keys_.take_key();
}

KeyStatus Keyboard::key_status() {
  if (!keys_.has_key() && terminal_ready()) {
    const RawSection section(terminal_, RawSection::Purpose::poll);
    take_waiting_events(status_wait_ms, section);
  }
  return keys_.status();
}

std::uint16_t Keyboard::mouse_presses(std::uint16_t button) {
  if (button >= emulated::KeyBuffer::button_count) {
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
  return keys_.take_presses(button);
}

}  // namespace platform::posix
