// Keys and mouse presses from the controlling terminal.
#include "platform/posix/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>  // ctermid
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/posix/write_all.h"
#include "platform/terminal/mode_switches.h"

namespace platform::posix {
namespace {

// Writes `prompt` as it stands, where no session holds the terminal raw.
void write_plainly(const Prompt& prompt) {
  if (!prompt.text.empty()) {
    write_all(prompt.fd, prompt.text);
  }
}

// How long a key status waits for input, so that a loop of them does not spin.
constexpr std::chrono::milliseconds status_wait{1};

// The session's signals held back for one routine; a session that the
// routine began is held already.
class SignalsHeld {
 public:
  SignalsHeld(TerminalSession& session, bool awaiting_key) : session_(session) {
    session_.hold_signals(awaiting_key);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { session_.let_signals_through(); }

 private:
  TerminalSession& session_;
};

}  // namespace

Keyboard::Keyboard(std::chrono::milliseconds escape_delay, const TerminalCalls& calls)
    : decoder_(escape_delay), calls_(calls) {}

Keyboard::~Keyboard() { end_session(); }

void Keyboard::end_session() {
  session_.reset();
  if (terminal_ >= 0) {
    ::close(terminal_);
    terminal_ = -1;
  }
  keys_.end();
}

bool Keyboard::session_ready() {
  if (!looked_for_terminal_) {
    looked_for_terminal_ = true;
    char name[L_ctermid];
    // Given a buffer of its own, ctermid is reentrant.
    // cppcheck-suppress ctermidCalled
    const int fd = ::open(::ctermid(name), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && ::isatty(fd)) {
      terminal_ = fd;
      // Without memory for a session no key can be read: no key can come.
      // Read here, once and before any handler is in: getenv is no call for a handler.
      const bool paste = terminal::takes_mode_switches(std::getenv("TERM"));
      session_.reset(new (std::nothrow) TerminalSession(terminal_, paste, calls_));
      if (!session_) {
        keys_.end();
        return false;
      }
      // In line mode a key would be echoed and wait for Enter: what came then
      // is no key press, and none can be read as one.
      if (!session_->raw()) {
        keys_.end();
        session_->let_signals_through();  // no routine goes on to do it
      }
    } else {
      if (fd >= 0) {
        ::close(fd);
      }
      keys_.end();
    }
  }
  return !keys_.ended();
}

void Keyboard::give_up(bool hung_up) {
  keys_.end();
  if (hung_up && session_) {
    session_->hang_up();
  }
}

void Keyboard::file(const terminal::Events& events) {
  for (const terminal::Event& event : events) {
    if (event.kind == terminal::Event::Kind::key) {
      keys_.add_key(event.key);
    } else {
      keys_.add_press(event.button);
    }
  }
}

void Keyboard::take_input(std::optional<Clock::time_point> until) {
  while (!keys_.has_key() && !keys_.ended()) {
    // A signal that came while the prompt was written ends the wait before it begins.
    if (session_->ended()) {
      give_up(false);
      return;
    }
    const std::optional<Clock::time_point> silence = decoder_.silence_deadline();
    if (silence && *silence <= Clock::now()) {
      file(decoder_.silence(Clock::now()));
      continue;
    }
    std::optional<Clock::time_point> wait_until = until;
    if (silence && (!wait_until || *silence < *wait_until)) {
      wait_until = silence;
    }
    pollfd ready{terminal_, POLLIN, 0};
    const int found = session_->wait(ready, wait_until);
    if (session_->ended()) {
      give_up(false);  // a signal to end the wait
      return;
    }
    if (found < 0 && errno == EINTR) {
      continue;  // a signal that was handled, such as a stop and a continue
    }
    if (found == 0) {
      if (until && Clock::now() >= *until) {
        file(decoder_.silence(Clock::now()));  // if its deadline came too
        return;                                // nothing more has come in the time given
      }
      continue;
    }
    if (found > 0 && (ready.revents & POLLIN) != 0) {
      std::uint8_t byte = 0;
      const ssize_t n = calls_.read_input(terminal_, &byte, 1);
      if (n == 1) {
        file(decoder_.feed(byte, Clock::now()));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        continue;
      }
    }
    // The terminal hung up (its end, or a read error): no key can ever come,
    // and the SIGHUP that a hang-up sends must not end the run either.
    give_up(true);
    return;
  }
}

bool Keyboard::prepare(const Prompt& prompt) {
  if (!keys_.has_key() && session_ready()) {
    return true;
  }
  write_plainly(prompt);
  return false;
}

void Keyboard::write_console(int fd, std::string_view bytes) {
  if (!session_) {
    write_all(fd, bytes);
    return;
  }
  const SignalsHeld held(*session_, false);
  session_->write_awaited(fd, bytes);
}

std::optional<BiosKey> Keyboard::read_key(const Prompt& prompt) {
  if (prepare(prompt)) {
    const SignalsHeld held(*session_, true);
    session_->write_awaited(prompt.fd, prompt.text);
    take_input(std::nullopt);
    // A signal to end the wait that came as the key did still ends it: the
    // key, if one came, stays unread.
    session_->take_held_signals();
    if (session_->ended()) {
      give_up(false);
      return std::nullopt;
    }
  }
  return keys_.take_key();
}

KeyStatus Keyboard::key_status(const Prompt& prompt) {
  if (prepare(prompt)) {
    const SignalsHeld held(*session_, false);
    session_->write_awaited(prompt.fd, prompt.text);
    take_input(Clock::now() + status_wait);
  }
  return keys_.status();
}

std::uint16_t Keyboard::mouse_presses(std::uint16_t button, const Prompt& prompt) {
  const bool known_button = button < emulated::KeyBuffer::button_count;
  if (known_button && session_ready()) {
    const SignalsHeld held(*session_, false);
    session_->write_awaited(prompt.fd, prompt.text);
    session_->switch_mouse_reporting_on();
    take_input(Clock::now());
  } else {
    write_plainly(prompt);
  }
  return known_button ? keys_.take_presses(button) : 0;
}

}  // namespace platform::posix
