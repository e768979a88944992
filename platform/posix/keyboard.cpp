// Keys and mouse presses from the controlling terminal.
#include "platform/posix/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>  // ctermid
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <span>

#include "platform/posix/terminal_input.h"

namespace platform::posix {
namespace {

// How long the rest of an escape sequence may take before a lone ESC counts
// as the Esc key.
constexpr int escape_delay_ms = 50;
// How long a key status waits for input, so that a loop of them does not spin.
constexpr int status_wait_ms = 1;
constexpr char mouse_reporting_on[] = "\x1b[?1000h\x1b[?1006h";
constexpr char mouse_reporting_off[] = "\x1b[?1006l\x1b[?1000l";
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};
static_assert(std::size(ending_signals) == Keyboard::ending_signal_count);

volatile std::sig_atomic_t ending_signal_seen = 0;
// The terminal whose mouse reporting is on, for the signal handler below.
volatile std::sig_atomic_t mouse_terminal = -1;

void note_ending_signal(int /*signal*/) { ending_signal_seen = 1; }

// An ending signal while no key is awaited, with mouse reporting on: switch
// it off so that the terminal is left as it was, then end as the signal would.
void switch_mouse_off_and_end(int signal) {
  if (mouse_terminal >= 0) {
    static_cast<void>(::write(mouse_terminal, mouse_reporting_off, sizeof mouse_reporting_off - 1));
  }
  static_cast<void>(std::signal(signal, SIG_DFL));
  static_cast<void>(std::raise(signal));
}

void write_all(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, text, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Raw mode for as long as it lives: no echo, no line editing, no signal keys
// (Ctrl-C arrives as code 3), CR not translated. TCSANOW keeps what was typed ahead.
class RawMode {
 public:
  explicit RawMode(int fd) : fd_(fd), saved_ok_(::tcgetattr(fd, &saved_) == 0) {
    if (!saved_ok_) {
      return;
    }
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd_, TCSANOW, &raw);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  ~RawMode() {
    if (saved_ok_) {
      ::tcsetattr(fd_, TCSANOW, &saved_);
    }
  }

 private:
  int fd_;
  termios saved_{};
  bool saved_ok_;
};

}  // namespace

// While it lives, SIGINT, SIGTERM and SIGHUP are held back except during the
// waits for input, where they end the wait: the caller then restores the
// terminal and the run ends normally, with nothing cut.
class SignalWatch {
 public:
  SignalWatch() {
    ending_signal_seen = 0;
    sigset_t ending;
    sigemptyset(&ending);
    struct sigaction noting {};
    noting.sa_handler = note_ending_signal;
    sigemptyset(&noting.sa_mask);
    for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
      sigaddset(&ending, ending_signals[i]);
      ::sigaction(ending_signals[i], &noting, &previous_[i]);
    }
    ::sigprocmask(SIG_BLOCK, &ending, &wait_mask_);
    unblocked_mask_ = wait_mask_;
    for (const int signal : ending_signals) {
      sigdelset(&unblocked_mask_, signal);
    }
  }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;
  ~SignalWatch() {
    ::sigprocmask(SIG_SETMASK, &wait_mask_, nullptr);
    for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
      ::sigaction(ending_signals[i], &previous_[i], nullptr);
    }
  }

  [[nodiscard]] bool ended() const { return ending_signal_seen != 0; }

  // poll() with the ending signals let through for the wait alone.
  int wait(pollfd& fd, int timeout_ms) const {
    if (timeout_ms < 0) {
      return ::ppoll(&fd, 1, nullptr, &unblocked_mask_);
    }
    const timespec timeout{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
    return ::ppoll(&fd, 1, &timeout, &unblocked_mask_);
  }

 private:
  std::array<struct sigaction, std::size(ending_signals)> previous_{};
  sigset_t wait_mask_{};
  sigset_t unblocked_mask_{};
};

Keyboard::~Keyboard() {
  if (terminal_ >= 0) {
    if (mouse_reporting_) {
      write_all(terminal_, mouse_reporting_off, sizeof mouse_reporting_off - 1);
      for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
        ::sigaction(ending_signals[i], &before_mouse_[i], nullptr);
      }
      mouse_terminal = -1;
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

bool Keyboard::take_input(int timeout_ms, const SignalWatch& watch) {
  pollfd ready{terminal_, POLLIN, 0};
  const int found = watch.wait(ready, timeout_ms);
  if (watch.ended()) {
    return false;
  }
  if (found <= 0) {
    return found == 0 || errno == EINTR;  // nothing yet
  }
  if ((ready.revents & POLLIN) == 0) {
    return false;  // the terminal hung up or failed
  }
  std::uint8_t chunk[256];
  const ssize_t n = ::read(terminal_, chunk, sizeof chunk);
  if (n < 0) {
    return errno == EAGAIN || errno == EINTR;
  }
  if (n == 0) {
    return false;  // the terminal's end: a hang-up
  }
  input_.insert(input_.end(), chunk, chunk + n);
  return true;
}

void Keyboard::decode_input(const SignalWatch& watch) {
  while (!input_.empty()) {
    TerminalEvent event;
    std::size_t used = decode_terminal_input(input_, false, event);
    if (used == 0) {
      const std::size_t before = input_.size();
      if (!take_input(escape_delay_ms, watch)) {
        gone_ = true;
      }
      if (input_.size() != before) {
        continue;
      }
      used = decode_terminal_input(input_, true, event);
    }
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(used));
    if (event.kind == TerminalEvent::Kind::key) {
      keys_.push_back(event.key);
    } else if (event.kind == TerminalEvent::Kind::mouse_press && presses_[event.button] < 0xFFFF) {
      ++presses_[event.button];
    }
  }
}

std::optional<BiosKey> Keyboard::read_key() {
  if (keys_.empty()) {
    if (!terminal_ready()) {
      return std::nullopt;
    }
    const RawMode raw(terminal_);
    const SignalWatch watch;
    while (keys_.empty() && !gone_) {
      if (!take_input(-1, watch)) {
        gone_ = true;
      }
      decode_input(watch);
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
    const RawMode raw(terminal_);
    const SignalWatch watch;
    if (!take_input(status_wait_ms, watch)) {
      gone_ = true;
    }
    decode_input(watch);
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
      struct sigaction switching_off {};
      switching_off.sa_handler = switch_mouse_off_and_end;
      sigemptyset(&switching_off.sa_mask);
      for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
        ::sigaction(ending_signals[i], &switching_off, &before_mouse_[i]);
      }
      mouse_terminal = terminal_;
      write_all(terminal_, mouse_reporting_on, sizeof mouse_reporting_on - 1);
      mouse_reporting_ = true;
    }
    const RawMode raw(terminal_);
    const SignalWatch watch;
    if (!take_input(0, watch)) {
      gone_ = true;
    }
    decode_input(watch);
  }
  const std::uint16_t count = presses_[button];
  presses_[button] = 0;
  return count;
}

}  // namespace platform::posix
