// Raw mode and mouse reporting that every signal puts back before it acts.
#include "platform/posix/terminal_guard.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <string_view>

#include "platform/posix/write_all.h"

namespace platform::posix {
namespace {

constexpr std::string_view mouse_reporting_on = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view mouse_reporting_off = "\x1b[?1006l\x1b[?1000l";

// What the handlers must put back. Written only while the signals that can
// arrive from outside are blocked.
struct Altered {
  volatile std::sig_atomic_t terminal = -1;
  volatile std::sig_atomic_t raw = 0;         // raw mode is on
  volatile std::sig_atomic_t mouse = 0;       // mouse reporting is on
  volatile std::sig_atomic_t key_wait = 0;    // a wait for a key is under way
  volatile std::sig_atomic_t wait_ended = 0;  // SIGINT, SIGTERM or SIGHUP ended it
  termios found{};                            // the mode the terminal was found in
  termios raw_mode{};
};
Altered altered;

// End a wait for a key; outside one they end the process.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};
// Signals sent from outside whose default ends the process, besides those;
// the real-time signals join them.
constexpr int other_terminating_signals[] = {
    SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Faults, which the process raises on itself and which cannot be held back:
// their handler runs at once.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

bool is_ending_signal(int signal) {
  return signal == SIGINT || signal == SIGTERM || signal == SIGHUP;
}

// Calls `act` for every signal that comes from outside and ends the process by default.
template <typename Act>
void for_each_terminating_signal_from_outside(Act act) {
  for (const int signal : ending_signals) {
    act(signal);
  }
  for (const int signal : other_terminating_signals) {
    act(signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    act(signal);
  }
}

// The signals held back outside the waits: those that come from outside, and SIGTSTP.
sigset_t blockable_signals() {
  sigset_t set;
  sigemptyset(&set);
  for_each_terminating_signal_from_outside([&set](int signal) { sigaddset(&set, signal); });
  sigaddset(&set, SIGTSTP);
  return set;
}

void hold_back_signals_from_outside(sigset_t& mask_before) {
  const sigset_t blockable = blockable_signals();
  ::sigprocmask(SIG_BLOCK, &blockable, &mask_before);
}

// Both are safe in a signal handler: tcsetattr and write are async-signal-safe.
void put_terminal_back() {
  const int fd = altered.terminal;
  if (fd < 0) {
    return;
  }
  if (altered.mouse != 0) {
    write_all(fd, mouse_reporting_off);
  }
  if (altered.raw != 0) {
    ::tcsetattr(fd, TCSANOW, &altered.found);
  }
}

void bring_changes_back() {
  const int fd = altered.terminal;
  if (fd < 0) {
    return;
  }
  if (altered.raw != 0) {
    ::tcsetattr(fd, TCSANOW, &altered.raw_mode);
  }
  if (altered.mouse != 0) {
    write_all(fd, mouse_reporting_on);
  }
}

// Gives `signal` its default action, lets it through and raises it.
void raise_with_default_action(int signal) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  static_cast<void>(std::raise(signal));
}

void end_as_by_default(int signal) {
  put_terminal_back();
  raise_with_default_action(signal);
}

void on_ending_signal(int signal) {
  if (altered.key_wait != 0) {
    altered.wait_ended = 1;
    return;
  }
  end_as_by_default(signal);
}

struct sigaction action_with(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // No handler interrupts another.
  action.sa_mask = blockable_signals();
  for (const int fault : fault_signals) {
    sigaddset(&action.sa_mask, fault);
  }
  return action;
}

void on_stop(int signal) {
  const int saved_errno = errno;
  put_terminal_back();
  raise_with_default_action(signal);  // the process stops here until SIGCONT
  const struct sigaction again = action_with(on_stop);
  ::sigaction(signal, &again, nullptr);
  bring_changes_back();
  errno = saved_errno;
}

// The handlers stay in while any change to the terminal lasts.
int handler_users = 0;
struct sigaction previous_actions[NSIG];
bool replaced[NSIG];

void replace_action(int signal, void (*handler)(int)) {
  struct sigaction& previous = previous_actions[signal];
  replaced[signal] = false;
  if (::sigaction(signal, nullptr, &previous) != 0) {
    return;
  }
  if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) {
    return;  // ignored it was, and ignored it stays
  }
  const struct sigaction ours = action_with(handler);
  replaced[signal] = ::sigaction(signal, &ours, nullptr) == 0;
}

void put_handlers_in() {
  if (handler_users++ > 0) {
    return;
  }
  for_each_terminating_signal_from_outside([](int signal) {
    replace_action(signal, is_ending_signal(signal) ? on_ending_signal : end_as_by_default);
  });
  for (const int signal : fault_signals) {
    replace_action(signal, end_as_by_default);
  }
  replace_action(SIGTSTP, on_stop);
}

void take_handlers_out() {
  if (--handler_users > 0) {
    return;
  }
  for (int signal = 1; signal < NSIG; ++signal) {
    if (replaced[signal]) {
      ::sigaction(signal, &previous_actions[signal], nullptr);
      replaced[signal] = false;
    }
  }
}

// Holds back the signals that come from outside for as long as it lives.
class BlockedSignals {
 public:
  BlockedSignals() { hold_back_signals_from_outside(before_); }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;
  ~BlockedSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_{};
};

}  // namespace

RawSection::RawSection(int terminal, Purpose purpose) {
  hold_back_signals_from_outside(mask_before_);
  put_handlers_in();
  altered.terminal = terminal;
  altered.wait_ended = 0;
  altered.key_wait = purpose == Purpose::key_wait ? 1 : 0;
  termios found{};
  if (::tcgetattr(terminal, &found) != 0) {
    return;
  }
  termios raw = found;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  altered.found = found;
  altered.raw_mode = raw;
  altered.raw = 1;
  if (::tcsetattr(terminal, TCSANOW, &raw) != 0) {  // TCSANOW keeps what was typed ahead
    ::tcsetattr(terminal, TCSANOW, &found);
    altered.raw = 0;
  }
}

RawSection::~RawSection() {
  if (altered.raw != 0) {
    ::tcsetattr(altered.terminal, TCSANOW, &altered.found);
    altered.raw = 0;
  }
  altered.key_wait = 0;
  take_handlers_out();
  ::sigprocmask(SIG_SETMASK, &mask_before_, nullptr);
}

int RawSection::wait(pollfd& ready, int timeout_ms) const {
  if (timeout_ms < 0) {
    return ::ppoll(&ready, 1, nullptr, &mask_before_);
  }
  const timespec timeout{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
  return ::ppoll(&ready, 1, &timeout, &mask_before_);
}

bool RawSection::ended() const { return altered.wait_ended != 0; }

bool RawSection::is_raw() const { return altered.raw != 0; }

bool RawSection::ended_at_last() const {
  // Let the signals held back since the last wait through once: one to end
  // that came as the wait ended still ends it.
  sigset_t held;
  ::sigprocmask(SIG_SETMASK, &mask_before_, &held);
  ::sigprocmask(SIG_SETMASK, &held, nullptr);
  return ended();
}

void ignore_hang_up_signal() {
  const BlockedSignals blocked;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGHUP, &ignore, nullptr);  // which also drops one that is pending
  replaced[SIGHUP] = false;               // and so it stays when the handlers go
}

void switch_mouse_reporting_on(int terminal) {
  const BlockedSignals blocked;
  if (altered.mouse != 0) {
    return;
  }
  put_handlers_in();
  altered.terminal = terminal;
  altered.mouse = 1;
  write_all(terminal, mouse_reporting_on);
}

void switch_mouse_reporting_off() {
  const BlockedSignals blocked;
  if (altered.mouse == 0) {
    return;
  }
  write_all(altered.terminal, mouse_reporting_off);
  altered.mouse = 0;
  take_handlers_out();
}

}  // namespace platform::posix
