// One raw session on the controlling terminal, and the signal handling that
// puts the terminal back before any signal takes effect.
#include "platform/posix/terminal_session.h"

#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/posix/write_all.h"
#include "platform/terminal/mode_switches.h"

namespace platform::posix {
namespace {

// How often a mode is set before the failure is taken as final: a failure
// that a signal or a passing state of the terminal caused goes by.
constexpr int mode_attempts = 8;

// The session the signal handlers act on. A handler can reach nothing else:
// the session sets it while the signals are blocked, before any handler goes
// in, and clears it after the last has gone.
TerminalSession* active_session = nullptr;

// End a wait for a key; elsewhere they end the process.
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
  return std::find(std::begin(ending_signals), std::end(ending_signals), signal) !=
         std::end(ending_signals);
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
#if MZPROBE_USE_REALTIME_SIGNALS
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    act(signal);
  }
#endif
}

// The signals held back in a routine outside its waits: those that come from
// outside, SIGTSTP, and SIGCONT, whose handler must not set raw mode while
// the session is putting the terminal back. SIGTTIN and SIGTTOU are never held
// back: a run in the background must stop at the terminal, not read it or
// change its mode.
sigset_t held_back_signals() {
  sigset_t set;
  sigemptyset(&set);
  for_each_terminating_signal_from_outside([&set](int signal) { sigaddset(&set, signal); });
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  return set;
}

struct sigaction action_with(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = held_back_signals();  // no handler interrupts another
  for (const int fault : fault_signals) {
    sigaddset(&action.sa_mask, fault);
  }
  return action;
}

sigset_t only(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  return set;
}

// Gives `signal` its default action and lets it through: one pending takes
// effect now.
void let_through_with_default_action(int signal) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  const sigset_t set = only(signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Gives `signal` its default action, lets it through and raises it.
void raise_with_default_action(int signal) {
  let_through_with_default_action(signal);
  static_cast<void>(::raise(signal));
}

// Stops the process by `signal`, a stop signal whose handler is running (so
// `signal` and SIGCONT are blocked), once `put_back` has put the terminal
// back; unless a SIGCONT has come since the signal was taken, as the kernel
// has it for a stop signal that it handles itself. A stop raised after its
// SIGCONT would last for good: so the stop is raised first and left
// pending, for a SIGCONT that comes from then on (while the terminal is put
// back, say) to discard, as the kernel discards a pending stop. Raising it
// discards a pending SIGCONT, so one that came before is looked for right
// before, with no other call between the two.
template <typename PutBack>
void stop_unless_continued(int signal, pid_t process, PutBack put_back) {
  sigset_t pending;
  if (::sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1) {
    return;  // continued already: no stop
  }
  static_cast<void>(::kill(process, signal));  // one call; raise() holds every signal back first
  put_back();
  let_through_with_default_action(signal);  // the process stops here until SIGCONT
}

// Whether the kernel lets a run in the background change the terminal's
// mode: it stops one that tries only while SIGTTOU has its default action
// and is not blocked (`mask`).
bool background_mode_change_passes(const sigset_t& mask) {
  struct sigaction action {};
  return sigismember(&mask, SIGTTOU) == 1 ||
         (::sigaction(SIGTTOU, nullptr, &action) == 0 && (action.sa_flags & SA_SIGINFO) == 0 &&
          action.sa_handler == SIG_IGN);
}

// Raw mode over `found`, as cfmakeraw makes it; a read takes what has come,
// one byte or more. Safe in a signal handler (cfmakeraw only sets flags).
termios raw_over(const termios& found) {
  termios raw = found;
  ::cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Whether a terminal in `mode` may have changed the bytes it received: it
// strips their eighth bit as they come, or its line does.
bool strips_eighth_bit(const termios& mode) {
  return (mode.c_iflag & ISTRIP) != 0 || (mode.c_cflag & CSIZE) != CS8;
}

}  // namespace

bool same_terminal_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

TerminalSession::TerminalSession(int terminal, bool bracketed_paste, const TerminalCalls& calls)
    : terminal_(terminal), calls_(calls), bracketed_paste_(bracketed_paste) {
  const sigset_t held = held_back_signals();
  ::sigprocmask(SIG_BLOCK, &held, &mask_before_);
  holding_ = true;
  background_may_set_mode_ = background_mode_change_passes(mask_before_);
  process_ = ::getpid();
  active_session = this;
  put_handlers_in();
  begin_raw_mode();
}

bool TerminalSession::may_set_mode() const {
  return !background_may_set_mode_ || ::tcgetpgrp(terminal_) == ::getpgrp();
}

bool TerminalSession::in_front() const {
  const pid_t front = ::tcgetpgrp(terminal_);
  return front == ::getpgrp() || (front < 0 && !background_may_set_mode_);
}

void TerminalSession::begin_raw_mode() {
  if (calls_.get_mode(terminal_, &found_) != 0 || !may_set_mode()) {
    return;
  }
  raw_mode_ = raw_over(found_);
  raw_wanted_ = 1;
  // Taken as set before it is: SIGTTIN and SIGTTOU are never held back, and
  // one that comes the moment raw mode is set must put it back. Until then
  // the terminal is not in this session's raw mode, and a put-back leaves it.
  raw_set_ = 1;
  // A stop by SIGTTOU in the background restarts the call once the run continues.
  raw_set_ = set_raw_mode_over(found_) ? 1 : 0;
  if (raw_set_ == 0) {
    raw_wanted_ = 0;
    calls_.set_mode(terminal_, TCSANOW, &found_);  // in case part of it was set
    return;
  }
  // What the terminal holds, should it differ from what was asked, for the
  // comparison when putting back. A stop and a change by someone else may
  // come before the look: raw mode is set again as asked, never as seen.
  look_at_raw_mode();
  switch_paste(terminal::paste_on);
}

void TerminalSession::look_at_raw_mode() {
  if (calls_.get_mode(terminal_, &raw_as_seen_) != 0) {
    raw_as_seen_ = raw_mode_;
  }
}

bool TerminalSession::in_own_raw_mode(const termios& mode) const {
  return same_terminal_mode(mode, raw_mode_) || same_terminal_mode(mode, raw_as_seen_);
}

void TerminalSession::switch_paste(std::string_view switching) const {
  if (bracketed_paste_) {
    write_all(terminal_, switching);
  }
}

TerminalSession::~TerminalSession() {
  hold_signals(false);
  raw_wanted_ = 0;
  put_terminal_back();
  raw_set_ = 0;
  mouse_on_ = 0;
  take_handlers_out();
  active_session = nullptr;
  ::sigprocmask(SIG_SETMASK, &mask_before_, nullptr);
}

void TerminalSession::put_terminal_back() const {
  if (raw_set_ == 0) {
    return;
  }
  // From the background too (a run continued there, or ended by a signal):
  // with SIGTTOU blocked the kernel lets the put-back through rather than
  // stop the run at it until the foreground, or send it a SIGTTOU whose
  // handler would put back again.
  const sigset_t ttou = only(SIGTTOU);
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &ttou, &before);
  put_found_mode_back();
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void TerminalSession::put_found_mode_back() const {
  switch_paste(terminal::paste_off);
  if (mouse_on_ != 0) {
    write_all(terminal_, terminal::mouse_off);
  }
  for (int attempt = 0; attempt < mode_attempts; ++attempt) {
    termios now{};
    if (calls_.get_mode(terminal_, &now) == 0 && !in_own_raw_mode(now)) {
      return;  // changed since by someone else (another run, a shell): theirs now
    }
    if (calls_.set_mode(terminal_, TCSANOW, &found_) == 0) {
      return;
    }
  }
}

// TCSANOW keeps what was typed ahead, unless the mode replaced changed it.
// What comes once raw mode is set is discarded with it: keys lost, never a
// stripped byte kept.
bool TerminalSession::set_raw_mode_over(const termios& replaced) const {
  for (int attempt = 0; attempt < mode_attempts; ++attempt) {
    if (calls_.set_mode(terminal_, TCSANOW, &raw_mode_) == 0) {
      if (strips_eighth_bit(replaced)) {
        calls_.discard_input(terminal_, TCIFLUSH);
      }
      return true;
    }
  }
  return false;
}

void TerminalSession::bring_raw_mode_back() {
  if (!in_front()) {
    // Continued in the background: the mode found goes back, if this run's
    // raw mode is still set (a SIGSTOP put nothing back); the next read
    // stops the run until the foreground, which brings raw mode back.
    put_terminal_back();
    return;
  }
  // What the stopped run's terminal was put in meanwhile: by the shell, or
  // by another run that found this one's raw mode and has put back its own
  // mode found. That mode, not the one found at the start, is the one to put
  // back now. When it cannot be read, the mode found stays.
  termios replaced{};
  if (calls_.get_mode(terminal_, &replaced) != 0) {
    replaced = found_;
  } else if (!in_own_raw_mode(replaced)) {
    found_ = replaced;
    raw_mode_ = raw_over(found_);
  }
  if (set_raw_mode_over(replaced)) {
    look_at_raw_mode();
  }
  switch_paste(terminal::paste_on);
  if (mouse_on_ != 0) {
    write_all(terminal_, terminal::mouse_on);
  }
}

void TerminalSession::on_ending_signal(int signal) {
  // Once one has ended the wait, the run goes on to its normal end: the
  // answer line, the mode put back, status 0, however many more come. So it
  // does once the terminal has hung up: the SIGHUP that a hang-up sends may
  // come after the read that found it.
  if (active_session != nullptr &&
      (active_session->awaiting_key_ != 0 || active_session->ended_ != 0 ||
       (signal == SIGHUP && active_session->hung_up_ != 0))) {
    active_session->ended_ = 1;
    active_session->ending_signals_ = active_session->ending_signals_ + 1;
    return;
  }
  on_terminating_signal(signal);
}

void TerminalSession::on_terminating_signal(int signal) {
  if (active_session != nullptr) {
    active_session->put_terminal_back();
  }
  raise_with_default_action(signal);
}

void TerminalSession::on_stop(int signal) {
  const int saved_errno = errno;
  stop_unless_continued(signal, active_session != nullptr ? active_session->process_ : ::getpid(),
                        [] {
                          if (active_session != nullptr) {
                            active_session->put_terminal_back();
                          }
                        });
  const struct sigaction again = action_with(on_stop);
  ::sigaction(signal, &again, nullptr);
  // Raw again: the kernel discards the stop of an orphaned process group,
  // and then no SIGCONT comes.
  if (active_session != nullptr && active_session->raw_wanted_ != 0) {
    active_session->bring_raw_mode_back();
  }
  errno = saved_errno;
}

void TerminalSession::on_continue(int /*signal*/) {
  const int saved_errno = errno;
  if (active_session != nullptr && active_session->raw_wanted_ != 0) {
    active_session->bring_raw_mode_back();
  }
  errno = saved_errno;
}

void TerminalSession::put_handlers_in() {
  const auto replace = [this](int signal, void (*handler)(int)) {
    struct sigaction& previous = previous_actions_[signal];
    if (::sigaction(signal, nullptr, &previous) != 0) {
      return;
    }
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) {
      return;  // ignored it was, and ignored it stays
    }
    const struct sigaction ours = action_with(handler);
    replaced_[signal] = ::sigaction(signal, &ours, nullptr) == 0;
  };
  for_each_terminating_signal_from_outside([&replace](int signal) {
    replace(signal, is_ending_signal(signal) ? on_ending_signal : on_terminating_signal);
  });
  for (const int signal : fault_signals) {
    replace(signal, on_terminating_signal);
  }
  // A stop by SIGTTIN or SIGTTOU, sent from outside or by the kernel at a
  // read or mode change from the background, puts the terminal back too.
  for (const int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    replace(signal, on_stop);
  }
  replace(SIGCONT, on_continue);
}

void TerminalSession::take_handlers_out() {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (replaced_[signal]) {
      ::sigaction(signal, &previous_actions_[signal], nullptr);
      replaced_[signal] = false;
    }
  }
  // Ignoring a signal also drops one that is pending, before the mask lets it through.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (ended_ != 0) {
    for (const int signal : ending_signals) {
      ::sigaction(signal, &ignore, nullptr);
    }
  } else if (hung_up_ != 0) {
    ::sigaction(SIGHUP, &ignore, nullptr);
  }
}

int TerminalSession::wait(pollfd& ready,
                          std::optional<std::chrono::steady_clock::time_point> until) const {
  timespec timeout{};
  if (until) {
    const auto left = std::max(*until - std::chrono::steady_clock::now(),
                               std::chrono::steady_clock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    timeout.tv_sec = static_cast<time_t>(seconds.count());
    timeout.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
  }
  const timespec* bound = until ? &timeout : nullptr;
#if MZPROBE_USE_PPOLL
  return ::ppoll(&ready, 1, bound, &mask_before_);
#else
  // pselect sets the mask for the wait alone as ppoll does. A hang-up shows
  // as readable: the read then tells.
  if (ready.fd < 0 || ready.fd >= FD_SETSIZE) {
    errno = EBADF;
    return -1;
  }
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(ready.fd, &readable);
  const int found = ::pselect(ready.fd + 1, &readable, nullptr, nullptr, bound, &mask_before_);
  ready.revents = found > 0 ? POLLIN : 0;
  return found;
#endif
}

void TerminalSession::hold_signals(bool awaiting_key) {
  if (!holding_) {
    const sigset_t held = held_back_signals();
    ::sigprocmask(SIG_BLOCK, &held, &mask_before_);
    holding_ = true;
  }
  awaiting_key_ = awaiting_key ? 1 : 0;
}

void TerminalSession::let_signals_through() {
  if (!holding_) {
    return;
  }
  take_held_signals();
  awaiting_key_ = 0;
  holding_ = false;
  ::sigprocmask(SIG_SETMASK, &mask_before_, nullptr);
}

void TerminalSession::write_awaited(int fd, std::string_view bytes) const {
  const std::sig_atomic_t seen = ending_signals_;
  while (!bytes.empty() && ending_signals_ == seen) {
    // Where the output shows room, the write takes the bytes with the
    // signals held: a terminal's write gives up at any signal let through,
    // as a flood would have it. Elsewhere it may wait for room, and the
    // signals are let through for it: the handlers restart no call, so that
    // one interrupts it.
    pollfd room{fd, POLLOUT, 0};
    const bool has_room = ::poll(&room, 1, 0) == 1 && (room.revents & POLLOUT) != 0;
    sigset_t held;
    if (!has_room) {
      ::sigprocmask(SIG_SETMASK, &mask_before_, &held);
    }
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    const int error = errno;
    if (!has_room) {
      ::sigprocmask(SIG_SETMASK, &held, nullptr);
    }
    if (n < 0 && error == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;  // a closed or failing output ends the writing, not the run
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void TerminalSession::take_held_signals() const {
  sigset_t held;
  ::sigprocmask(SIG_SETMASK, &mask_before_, &held);
  ::sigprocmask(SIG_SETMASK, &held, nullptr);
}

void TerminalSession::switch_mouse_reporting_on() {
  if (mouse_on_ != 0) {
    return;
  }
  mouse_on_ = 1;
  write_all(terminal_, terminal::mouse_on);
}

void TerminalSession::hang_up() { hung_up_ = 1; }

}  // namespace platform::posix
